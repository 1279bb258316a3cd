// The monitor and the doors of several nodes: two nodes' doors started in
// one directory, as Synchronet and ENiGMA½ start doors (in the door's own
// directory, the node only in the drop file), each served on its own socket
// and watched through the monitor; the tool without a node lists both and
// attaches to the one the sysop picks, by node number or directory too.
// Every wait is bounded; the doors are killed when their sessions go.
#include <gtest/gtest.h>

#if DOLK_HAVE_VTERM
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/monitor_client.h"
#include "platform/monitor_registry.h"
#include "tests/e2e/host_session.h"
#include "tests/monitor_e2e/monitor_tool.h"

namespace {

namespace fs = std::filesystem;
using e2e::HostOptions;
using e2e::HostSession;

constexpr int kWaitMs = 8000;

// One board's way of starting a door, for the node given: its drop file
// (a fixture, with the node, the caller and the time left written in) in the
// node's own directory, the door started in the door's directory.
struct Board {
  const char* name;
  const char* fixture;  // under the fixtures' dropfiles/
  const char* dropName;
  const char* dropDir;  // the node's number follows
  std::vector<std::string> env;
};

const Board kBoards[] = {
    {"Synchronet stdio", "synchronet-3.22a/native-stdio/DOOR32.SYS", "DOOR32.SYS", "sbbs/node",
     {"SBBSNODE={DROPDIR}", "SBBSCTRL={ROOT}sbbs/ctrl/"}},
    {"ENiGMA stdio", "enigma-0.5.0-beta/node1/door32.sys", "door32.sys", "enigma/drop/node", {}},
};

struct Node {
  int number;
  const char* caller;
  int minutes;
};
const Node kNodes[] = {{1, "Wanda Caller", 45}, {3, "Otto Node", 50}};

// The screen a monitor holds.
e2e::PcScreen ScreenOf(const host::MonitorConnection& c) {
  e2e::PcScreen s;
  std::copy(c.cells.begin(), c.cells.end(), s.cells.begin());
  return s;
}

// DOOR32.SYS with the caller's name (line 6), time left (line 9) and node
// (line 11) replaced, each line keeping its end.
std::string Door32For(const std::string& fixture, const Node& n) {
  std::vector<std::string> lines;
  std::istringstream in(fixture);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto set = [&](std::size_t i, const std::string& v) {
    const bool cr = !lines[i].empty() && lines[i].back() == '\r';
    lines[i] = v + (cr ? "\r" : "");
  };
  set(5, n.caller);
  set(8, std::to_string(n.minutes));
  set(10, std::to_string(n.number));
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class MonitorNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The doors and the tool share a registry of the test's own, so that
    // the doors of tests running beside it are not in the list.
    char tmpl[] = "/tmp/dolk-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    registry = tmpl;
  }
  void TearDown() override {
    sessions.clear();
    ASSERT_EQ(std::system(("rm -rf '" + registry + "'").c_str()), 0);
  }

  // Both nodes' doors of the board, the second started in the first's
  // directory, each up with its first page.
  void StartBoth(const Board& b) {
    for (const Node& n : kNodes) {
      HostOptions o;
      o.dropFiles = {{b.fixture, b.dropName}};
      o.dropDir = b.dropDir + std::to_string(n.number);
      o.attach = e2e::Attach::kStdioPty;
      o.args = {"-D", std::string("{DROPDIR}") + b.dropName};
      o.env = b.env;
      o.env.push_back("DOLK_MONITOR_REGISTRY=" + registry);
      if (!sessions.empty()) o.cwd = sessions[0]->DoorDir();
      auto s = std::make_unique<HostSession>(o);
      ASSERT_TRUE(s->Made());
      fixture::WriteBytes(s->DropDir() + b.dropName,
                          Door32For(fixture::ReadBytes(e2e::kBoardFixtures + b.fixture), n));
      ASSERT_TRUE(s->Start());
      ASSERT_TRUE(s->CallerShows("Ann Lee")) << s->Caller().Text() << s->DoorLog();
      sessions.push_back(std::move(s));
    }
    dir = sessions[0]->DoorDir();
  }

  std::string SocketOf(const Node& n) const { return dir + "/dolk-monitor-" + std::to_string(n.number) + ".sock"; }

  // Keeps both callers' terminals drained until done() or the time is up.
  bool Until(const std::function<bool()>& done, int ms = kWaitMs) {
    auto end = e2e::Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (done()) return true;
      if (e2e::Clock::now() >= end) return false;
      for (auto& s : sessions) s->WaitFor([] { return false; }, 1);
    }
  }

  // The tool on a pseudo-terminal with args, on the test's registry.
  pid_t StartTool(const std::vector<std::string>& args, int& master) {
    return monitor_test::StartMonitor(args, 26, 100, master, registry);
  }
  static void ReadTool(int master, std::string& shown) { monitor_test::ReadMonitor(master, shown); }

  // The number the tool's list shows at the start of the row of socket.
  static std::string RowNumber(const std::string& shown, const std::string& socket) {
    std::size_t at = shown.find(socket);
    if (at == std::string::npos) return "";
    std::size_t start = shown.rfind('\n', at);
    std::istringstream row(shown.substr(start == std::string::npos ? 0 : start + 1));
    std::string number;
    row >> number;
    return number;
  }

  std::string registry, dir;
  std::vector<std::unique_ptr<HostSession>> sessions;
};

// Each node's door serves its own socket in the shared directory, says who
// is on its node, and answers its own monitor's keys only.
TEST_F(MonitorNodesTest, TwoNodesDoorsInOneDirectoryAreEachWatched) {
  for (const Board& b : kBoards) {
    SCOPED_TRACE(b.name);
    sessions.clear();
    ASSERT_NO_FATAL_FAILURE(StartBoth(b));
    EXPECT_EQ(host::MonitorSocketsIn(dir), (std::vector<std::string>{SocketOf(kNodes[0]), SocketOf(kNodes[1])}));
    host::MonitorConnection m[2];
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(kNodes[i].caller);
      std::string error;
      ASSERT_TRUE(host::MonitorConnect(m[i], SocketOf(kNodes[i]), error)) << error;
      ASSERT_TRUE(Until([&] { return host::MonitorReceive(m[i]) && m[i].haveScreen; }));
      ASSERT_TRUE(m[i].haveStatus);
      EXPECT_EQ(m[i].status.node, kNodes[i].number);
      EXPECT_EQ(m[i].status.caller, kNodes[i].caller);
      EXPECT_EQ(m[i].status.minutesLeft, kNodes[i].minutes);
      EXPECT_TRUE(ScreenOf(m[i]).Shows("Ann Lee"));
    }
    // F2 at node 3's monitor: its door's status bar turns to page 2, node 1's stays.
    const std::uint8_t f2[] = {0, 0x3C};
    ASSERT_TRUE(host::MonitorSendKeys(m[1], f2, sizeof f2));
    auto page2 = [](const host::MonitorConnection& c) {
      return ScreenOf(c).Shows("Voice#:", 24, 25);
    };
    EXPECT_TRUE(Until([&] { host::MonitorReceive(m[0]); host::MonitorReceive(m[1]); return page2(m[1]); }));
    Until([&] { host::MonitorReceive(m[0]); return false; }, 300);
    EXPECT_FALSE(page2(m[0]));
    // The registry lists both doors while they run, and neither once they end.
    auto listed = [&] {
      std::vector<std::string> sockets;
      for (const auto& e : host::ReadMonitorRegistry({registry})) sockets.push_back(e.socket);
      std::sort(sockets.begin(), sockets.end());
      return sockets;
    };
    EXPECT_EQ(listed(), (std::vector<std::string>{SocketOf(kNodes[0]), SocketOf(kNodes[1])}));
    for (auto& s : sessions) {
      s->CallerTypes("\x1b[D\r");  // EXIT
      EXPECT_EQ(s->WaitExit(), 0);
    }
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(host::MonitorSocketsIn(dir).empty());
    for (auto& c : m) host::MonitorClose(c);
  }
}

// The tool as the sysop runs it: without a node it lists both doors (node,
// caller, time left, socket) and attaches to the one whose number is typed;
// a node's number attaches to that node's door at once; the directory lists
// the doors started there; --list only lists.
TEST_F(MonitorNodesTest, TheToolListsTheDoorsAndAttachesToTheOnePicked) {
  ASSERT_NO_FATAL_FAILURE(StartBoth(kBoards[1]));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int pick;      // the node whose row number is typed; 0: no question
    int watched;   // the node then watched; 0: none (the tool only lists)
  } cases[] = {
      {"no node", {}, 3, 3},
      {"a node's number", {"1"}, 0, 1},
      {"the directory", {dir}, 1, 1},
      {"--list", {"--list"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1;
    pid_t tool = StartTool(c.args, master);
    ASSERT_GE(tool, 0);
    std::string shown;
    auto toolShows = [&](const std::string& text) {
      return Until([&] { ReadTool(master, shown); return shown.find(text) != std::string::npos; });
    };
    if (c.pick || !c.watched) {
      // The list: a row for each door with its node, caller and time left.
      ASSERT_TRUE(toolShows(SocketOf(kNodes[1]))) << shown;
      ASSERT_TRUE(toolShows(SocketOf(kNodes[0]))) << shown;
      for (const Node& n : kNodes) {
        SCOPED_TRACE(n.caller);
        std::size_t row = shown.rfind('\n', shown.find(SocketOf(n)));
        std::string line = shown.substr(row + 1, shown.find(SocketOf(n)) - row - 1);
        std::istringstream words(line);
        std::string number, node;
        words >> number >> node;
        EXPECT_EQ(node, std::to_string(n.number)) << line;
        EXPECT_NE(line.find(n.caller), std::string::npos) << line;
        EXPECT_NE(line.find(std::to_string(n.minutes) + " min"), std::string::npos) << line;
      }
    }
    if (c.pick) {
      ASSERT_TRUE(toolShows("Watch which?")) << shown;
      const std::string number = RowNumber(shown, SocketOf(kNodes[c.pick == 1 ? 0 : 1]));
      ASSERT_FALSE(number.empty());
      ASSERT_EQ(write(master, (number + "\r").data(), number.size() + 1), ssize_t(number.size() + 1));
    }
    int status = -1;
    if (c.watched) {
      const Node& n = kNodes[c.watched == 1 ? 0 : 1];
      EXPECT_TRUE(toolShows("Ann Lee")) << shown;
      EXPECT_TRUE(toolShows("Node " + std::to_string(n.number) + "  " + n.caller)) << shown;  // the help line
      EXPECT_TRUE(toolShows("Ctrl-] detaches"));
      ASSERT_EQ(write(master, "\x1d", 1), 1);
    }
    EXPECT_TRUE(Until([&] { ReadTool(master, shown); return waitpid(tool, &status, WNOHANG) == tool; })) << shown;
    if (!WIFEXITED(status)) {
      kill(tool, SIGKILL);
      waitpid(tool, &status, 0);
    }
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_EQ(shown.find("Watch which?") != std::string::npos, c.pick != 0) << shown;
  }
  for (auto& s : sessions) EXPECT_EQ(waitpid(s->Pid(), nullptr, WNOHANG), 0);  // the doors go on
}

// The board's own setting names the socket for whatever node: the door
// serves it there (and nothing in the directory it was started in), lists
// it, and a monitor given that path watches the node.
TEST_F(MonitorNodesTest, TheBoardsSocketSettingOverridesTheName) {
  HostOptions o;
  o.dropFiles = {{kBoards[1].fixture, kBoards[1].dropName}};
  o.dropDir = "enigma/drop/node1";
  o.args = {"-D", std::string("{DROPDIR}") + kBoards[1].dropName};
  o.env = {"DOLK_MONITOR_SOCKET={DROPDIR}node1.sock", "DOLK_MONITOR_REGISTRY=" + registry};
  sessions.push_back(std::make_unique<HostSession>(o));
  HostSession& s = *sessions[0];
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.CallerShows("Ann Lee")) << s.Caller().Text();
  const std::string socket = s.DropDir() + "node1.sock";
  host::MonitorConnection m;
  std::string error;
  ASSERT_TRUE(host::MonitorConnect(m, socket, error)) << error << s.DoorLog();
  ASSERT_TRUE(Until([&] { return host::MonitorReceive(m) && m.haveScreen; }));
  EXPECT_EQ(m.status.node, 1);
  EXPECT_TRUE(host::MonitorSocketsIn(s.DoorDir()).empty());
  std::vector<host::MonitorRegistryEntry> listed = host::ReadMonitorRegistry({registry});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].socket, socket);
  host::MonitorClose(m);
}

}  // namespace
#endif
