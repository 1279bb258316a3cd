// The node's monitor socket and the monitor's client side, in one process:
// the door side serves a temporary socket, monitors attach through the
// tool's own procedures.
#include "platform/monitor_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/console.h"
#include "platform/monitor_client.h"
#include "tests/support/fakes.h"

namespace {

using host::MonitorConnection;
using host::MonitorStep;

// The address of a Unix socket at path (short enough to fit).
sockaddr_un UnixAddress(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  return addr;
}

// A socket file at path whose server has gone: what a door that died leaves.
bool LeaveDeadSocket(const std::string& path) {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un addr = UnixAddress(path);
  const bool bound = bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(s);
  return bound;
}

bool MakeEmptyFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  return f != nullptr && std::fclose(f) == 0;
}

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Reset();
    char tmpl[] = "/tmp/dolk-monitor-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/dolk-monitor-1.sock";
    ASSERT_TRUE(host::StartMonitorServer(path));
  }
  void TearDown() override {
    host::StopMonitorServer();
    host::SetMonitorStatusSource(nullptr);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Attaches c and waits for the first screen.
  void Attach(MonitorConnection& c) {
    std::string error;
    ASSERT_TRUE(host::MonitorConnect(c, path, error)) << error;
    for (int i = 0; i < 100 && !c.haveScreen; ++i) {
      host::ServiceMonitors();
      ASSERT_TRUE(host::MonitorWaitAndReceive(c, 10));
    }
    ASSERT_TRUE(c.haveScreen);
  }

  // Hands the console to the screen and lets c take what arrives.
  static void PresentAndReceive(std::vector<MonitorConnection*> cs) {
    console::Present(true);
    for (auto* c : cs) ASSERT_TRUE(host::MonitorWaitAndReceive(*c, 100));
  }

  static void ExpectSameAsConsole(const MonitorConnection& c) {
    EXPECT_EQ(std::memcmp(c.cells.data(), console::Cells(), kScreenBytes), 0);
    EXPECT_EQ(c.cursorX, Console.cursorX);
    EXPECT_EQ(c.cursorY, Console.cursorY);
  }

  // The key bytes the door's keyboard gives now.
  static std::vector<std::uint8_t> DoorKeys() {
    std::vector<std::uint8_t> keys;
    for (int i = 0; i < 20; ++i) {
      host::ServiceMonitors();
      while (host::CurrentKeyboard().KeyWaiting()) keys.push_back(host::CurrentKeyboard().ReadKey());
      usleep(2000);
    }
    return keys;
  }

  fakes::RecordingScreen inner;
  fakes::FakeKeyboard local;
  host::ScopedHost<host::Screen> screenGuard{inner};
  host::ScopedHost<host::Keyboard> keyboardGuard{local};
  std::string dir, path;
};

void DrawSample() {
  console::SetTextAttr(0x1E);
  console::GotoXY(3, 2);
  console::Write("Users \xB3 \xDB\xB0 list");
  std::uint8_t* bar = console::CellAt(0, 23);  // the status bar's rows are sent too
  bar[0] = 'S';
  bar[1] = 0x70;
  console::CellAt(79, 24)[1] = 0x8C;  // blink, bright red
}

TEST_F(MonitorTest, AMonitorGetsTheWholeScreenFirstThenEveryChange) {
  DrawSample();
  console::Present(true);
  EXPECT_EQ(inner.presents, 1);  // the screen underneath still gets every Present
  MonitorConnection c;
  Attach(c);
  ExpectSameAsConsole(c);

  console::GotoXY(10, 20);
  console::SetTextAttr(0x4F);
  console::Write("changed");
  console::CellAt(5, 24)[0] = '2';
  PresentAndReceive({&c});
  ExpectSameAsConsole(c);
  EXPECT_EQ(inner.presents, 2);

  console::GotoXY(1, 1);  // the cursor alone moves
  console::MarkDirty();
  PresentAndReceive({&c});
  ExpectSameAsConsole(c);
}

TEST_F(MonitorTest, PresentAcceptsAWaitingMonitorOnItsOwn) {
  fakes::FakeClock clock;
  host::ScopedHost<host::Clock> clockGuard{clock};
  DrawSample();
  console::Present(true);
  MonitorConnection c;
  std::string error;
  ASSERT_TRUE(host::MonitorConnect(c, path, error)) << error;
  clock.Advance(1);
  console::MarkDirty();
  console::Present(true);
  ASSERT_TRUE(host::MonitorWaitAndReceive(c, 200));
  EXPECT_TRUE(c.haveScreen);
  ExpectSameAsConsole(c);
}

TEST_F(MonitorTest, KeysTypedAtTheMonitorComeOutOfTheLocalKeyboard) {
  MonitorConnection c;
  Attach(c);
  // Through the tool's step: an F2 press, a letter, and what the local
  // terminal would decode.
  fakes::FakeKeyboard sysop;
  sysop.Extended(0x3C);
  sysop.Type("y");
  EXPECT_EQ(host::MonitorPump(c, inner, sysop), MonitorStep::kGoOn);
  EXPECT_EQ(DoorKeys(), (std::vector<std::uint8_t>{0, 0x3C, 'y'}));

  // An extended key begun at the real keyboard ends there even when a
  // monitor's key arrives in between.
  local.Extended(0x3B);
  ASSERT_TRUE(host::CurrentKeyboard().KeyWaiting());
  EXPECT_EQ(host::CurrentKeyboard().ReadKey(), 0);
  const std::uint8_t a = 'a';
  ASSERT_TRUE(host::MonitorSendKeys(c, &a, 1));
  EXPECT_EQ(DoorKeys(), (std::vector<std::uint8_t>{0x3B, 'a'}));
}

TEST_F(MonitorTest, ReadOnlyMonitorSendsNoKeysAndDetachLeavesTheSessionAlone) {
  MonitorConnection watcher;
  watcher.readOnly = true;
  Attach(watcher);
  MonitorConnection typist;
  Attach(typist);
  fakes::FakeKeyboard sysop;
  sysop.Type("abc");
  sysop.Extended(0x3D);
  EXPECT_EQ(host::MonitorPump(watcher, inner, sysop), MonitorStep::kGoOn);
  EXPECT_TRUE(DoorKeys().empty());

  sysop.Type("q\x1dzz");  // Ctrl-] detaches; what came before it is sent
  EXPECT_EQ(host::MonitorPump(typist, inner, sysop), MonitorStep::kDetach);
  host::MonitorClose(typist);
  EXPECT_EQ(DoorKeys(), (std::vector<std::uint8_t>{'q'}));
  EXPECT_EQ(host::MonitorCount(), 1u);
  EXPECT_TRUE(host::MonitorServerRunning());
  DrawSample();
  PresentAndReceive({&watcher});
  ExpectSameAsConsole(watcher);
}

TEST_F(MonitorTest, TwoMonitorsWatchAndTypeAtOnce) {
  MonitorConnection a, b;
  Attach(a);
  console::Write("between");
  console::Present(true);
  Attach(b);  // attaches mid-session: the whole screen first
  ExpectSameAsConsole(b);
  DrawSample();
  PresentAndReceive({&a, &b});
  ExpectSameAsConsole(a);
  ExpectSameAsConsole(b);
  const std::uint8_t ka[] = {'1'}, kb[] = {0, 0x44};
  ASSERT_TRUE(host::MonitorSendKeys(a, ka, 1));
  ASSERT_TRUE(host::MonitorSendKeys(b, kb, 2));
  std::vector<std::uint8_t> keys = DoorKeys();
  ASSERT_EQ(keys.size(), 3u);
  std::string joined(keys.begin(), keys.end());
  EXPECT_TRUE(joined == std::string("1\0\x44", 3) || joined == std::string("\0\x44" "1", 3));
}

TEST_F(MonitorTest, AMonitorThatVanishesOrMisbehavesIsDroppedQuietly) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> sent;  // raw bytes before the monitor goes
    bool reset;                      // closes with a reset instead of an orderly end
  } cases[] = {
      {"closes", {}, false},
      {"resets with unread screen", {}, true},
      {"half an extended key", {'K', 1, 0, 0}, false},
      {"oversized frame", {'K', 0xFF, 0xFF}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    MonitorConnection c;
    Attach(c);
    DrawSample();
    console::Present(true);
    if (!k.sent.empty()) {
      ASSERT_EQ(write(c.fd, k.sent.data(), k.sent.size()), ssize_t(k.sent.size()));
    }
    if (k.reset) {
      linger l{1, 0};
      setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    if (k.sent.empty()) host::MonitorClose(c);
    for (int i = 0; i < 50 && host::MonitorCount() > 0; ++i) {
      host::ServiceMonitors();
      console::MarkDirty();
      console::Present(true);
      usleep(2000);
    }
    EXPECT_EQ(host::MonitorCount(), 0u);
    EXPECT_TRUE(DoorKeys().empty());
    host::MonitorClose(c);
  }
  MonitorConnection after;
  Attach(after);
  ExpectSameAsConsole(after);
}

TEST_F(MonitorTest, AMonitorThatNeverReadsIsDroppedWithoutHoldingThePresentUp) {
  MonitorConnection slow, good;
  Attach(slow);
  Attach(good);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 400 && host::MonitorCount() == 2; ++i) {
    for (int row = 1; row <= 25; ++row)
      for (int col = 0; col < 80; ++col) console::CellAt(col, row - 1)[0] = static_cast<std::uint8_t>('A' + (i + col) % 26);
    console::MarkDirty();
    PresentAndReceive({&good});
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(host::MonitorCount(), 1u);
  ExpectSameAsConsole(good);
  // The dropped one finds its connection closed once it reads what was sent.
  bool open = true;
  for (int i = 0; i < 200 && open; ++i) open = host::MonitorWaitAndReceive(slow, 10);
  EXPECT_FALSE(open);
}

TEST_F(MonitorTest, SocketIsOwnerOnlyAndGoneAfterStop) {
  struct stat st{};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  MonitorConnection c;
  Attach(c);
  host::StopMonitorServer();
  EXPECT_NE(lstat(path.c_str(), &st), 0);
  EXPECT_FALSE(host::MonitorWaitAndReceive(c, 100));  // the monitor sees the end
  EXPECT_EQ(&host::CurrentScreen(), &inner);            // the wrapped ones are back
  EXPECT_EQ(&host::CurrentKeyboard(), &local);
  host::StopMonitorServer();  // twice is harmless
}

TEST_F(MonitorTest, StartReplacesADeadDoorsSocketButNoOtherFile) {
  host::StopMonitorServer();
  ASSERT_TRUE(LeaveDeadSocket(path));
  EXPECT_TRUE(host::StartMonitorServer(path));
  EXPECT_FALSE(host::StartMonitorServer(path));  // already serving
  host::StopMonitorServer();

  std::string plain = dir + "/plain";
  ASSERT_TRUE(MakeEmptyFile(plain));
  EXPECT_FALSE(host::StartMonitorServer(plain));
  EXPECT_EQ(access(plain.c_str(), F_OK), 0);
  EXPECT_FALSE(host::StartMonitorServer(dir + "/" + std::string(120, 'x')));  // too long
  EXPECT_FALSE(host::MonitorServerRunning());

  // A relative path is the node directory's, also once the door has moved on.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_TRUE(host::StartMonitorServer("rel.sock"));
  ASSERT_EQ(chdir(cwd), 0);
  std::string rel = dir + "/rel.sock";
  EXPECT_EQ(access(rel.c_str(), F_OK), 0);
  host::StopMonitorServer();
  EXPECT_NE(access(rel.c_str(), F_OK), 0);
  ASSERT_TRUE(host::StartMonitorServer(path));
}

// Nothing at the socket's path is followed or taken over: a symbolic link
// (to a file or to a live socket), a file or another user's dead socket
// stays as it was, and the reason comes back for the log.
TEST_F(MonitorTest, StartNeverFollowsOrTakesOverWhatIsInItsPlace) {
  struct stat st{};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  host::StopMonitorServer();

  std::string target = dir + "/target";
  ASSERT_TRUE(MakeEmptyFile(target));
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  std::string link = dir + "/link.sock";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  std::string why;
  EXPECT_FALSE(host::StartMonitorServer(link, &why));
  EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(host::MonitorServerRunning());

  why.clear();
  EXPECT_FALSE(host::StartMonitorServer(target, &why));
  EXPECT_NE(why.find("another file"), std::string::npos) << why;

  if (geteuid() == 0) {  // only root can give a socket to another user
    ASSERT_TRUE(LeaveDeadSocket(path));
    ASSERT_EQ(lchown(path.c_str(), 12345, 12345), 0);
    why.clear();
    EXPECT_FALSE(host::StartMonitorServer(path, &why));
    EXPECT_NE(why.find("another user's socket"), std::string::npos) << why;
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
  ASSERT_TRUE(host::StartMonitorServer(path));
}

// The tool itself on a pseudo-terminal: it draws the node's screen, sends F2
// as the PC's F2, and Ctrl-] ends it without disturbing the door.
TEST_F(MonitorTest, TheToolShowsTheScreenAndTypesAtTheDoor) {
  std::string tool = std::string(DOLK_BINARY_DIR) + "/monitor";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "no monitor tool built";
  DrawSample();
  console::Present(true);
  winsize ws{};
  ws.ws_row = 26;
  ws.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(tool.c_str(), "monitor", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  auto pumpUntil = [&](auto done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      host::ServiceMonitors();
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) == 1) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) shown.append(buf, static_cast<std::size_t>(n));
      }
    }
  };
  pumpUntil([&] { return shown.find("Users \u2502 \u2588\u2591 list") != std::string::npos; });
  EXPECT_NE(shown.find("Users \u2502 \u2588\u2591 list"), std::string::npos);
  pumpUntil([&] { return shown.find("Ctrl-] detaches") != std::string::npos; });  // drawn after the screen
  EXPECT_NE(shown.find("Ctrl-] detaches"), std::string::npos);  // the help line

  ASSERT_EQ(write(master, "\x1bOQ", 3), 3);  // F2
  std::vector<std::uint8_t> keys;
  pumpUntil([&] {
    while (host::CurrentKeyboard().KeyWaiting()) keys.push_back(host::CurrentKeyboard().ReadKey());
    return keys.size() >= 2;
  });
  EXPECT_EQ(keys, (std::vector<std::uint8_t>{0, 0x3C}));

  ASSERT_EQ(write(master, "\x1d", 1), 1);  // Ctrl-]
  int status = -1;
  pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(master);
  pumpUntil([&] { return host::MonitorCount() == 0; });
  EXPECT_EQ(host::MonitorCount(), 0u);
  EXPECT_TRUE(host::MonitorServerRunning());
}

TEST(MonitorPeerTest, OnlyTheDoorsUserAndRootMayWatch) {
  struct Case { uid_t peer, door; bool allowed; } cases[] = {
      {1000, 1000, true}, {0, 1000, true}, {0, 0, true}, {65534, 1000, false}, {1001, 1000, false},
      {65534, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.peer) + " watching " + std::to_string(k.door));
    EXPECT_EQ(host::MonitorPeerAllowed(k.peer, k.door), k.allowed);
  }
}

TEST_F(MonitorTest, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Open the way through the file system so that only the door's own check
  // stands between the peer and the screen.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setuid(65534) != 0) _exit(3);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = UnixAddress(path);
    if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 3000) != 1) _exit(4);
    char b;
    _exit(read(s, &b, 1) == 0 ? 0 : 1);  // 0: closed without a screen
  }
  int status = 0;
  for (int i = 0; i < 400; ++i) {
    host::ServiceMonitors();
    EXPECT_EQ(host::MonitorCount(), 0u);
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    usleep(10000);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(MonitorTest, TheToolRefusesASocketServedByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to serve as another user";
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  std::string foreign = dir + "/foreign.sock";
  int ready[2], done[2];  // child to parent, parent to child
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // a socket of user nobody, posing as a door
    if (setuid(65534) != 0) _exit(3);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = UnixAddress(foreign);
    if (bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 1) != 0 ||
        chmod(foreign.c_str(), 0666) != 0)
      _exit(2);
    if (write(ready[1], "r", 1) != 1) _exit(4);
    char b;
    if (read(done[0], &b, 1) < 0) _exit(5);  // until the parent is done
    _exit(0);
  }
  char b = 0;
  ASSERT_EQ(read(ready[0], &b, 1), 1);
  MonitorConnection c;
  std::string error;
  EXPECT_FALSE(host::MonitorConnect(c, foreign, error));
  EXPECT_EQ(error, "the socket belongs to another user");
  EXPECT_EQ(c.fd, -1);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MonitorPathTest, EnvironmentOrTheNodeDirectoryWithTheNodesNumber) {
  unsetenv("DOLK_MONITOR_SOCKET");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(host::MonitorSocketPath(1), std::string(cwd) + "/dolk-monitor-1.sock");
  EXPECT_EQ(host::MonitorSocketPath(12), std::string(cwd) + "/dolk-monitor-12.sock");
  setenv("DOLK_MONITOR_SOCKET", "/run/node1.sock", 1);
  EXPECT_EQ(host::MonitorSocketPath(3), "/run/node1.sock");  // the board's setting, whatever the node
  setenv("DOLK_MONITOR_SOCKET", "", 1);
  EXPECT_EQ(host::MonitorSocketPath(3), std::string(cwd) + "/dolk-monitor-3.sock");
  unsetenv("DOLK_MONITOR_SOCKET");
}

// A node's directory gives the monitor every node socket in it: sockets
// named dolk-monitor*.sock, not a file or a link of that name, nor another
// socket.
TEST(MonitorPathTest, TheSocketsInADirectoryAreTheNodesSocketsThere) {
  char tmpl[] = "/tmp/dolk-sockets-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  struct Entry { const char* name; enum { kSocket, kFile, kLink } kind; bool found; } entries[] = {
      {"dolk-monitor-1.sock", Entry::kSocket, true},  {"dolk-monitor-12.sock", Entry::kSocket, true},
      {"dolk-monitor.sock", Entry::kSocket, true},    {"dolk-monitor-2.sock", Entry::kFile, false},
      {"dolk-monitor-3.sock", Entry::kLink, false},   {"other.sock", Entry::kSocket, false},
      {"dolk-monitor-4.sockx", Entry::kSocket, false},
  };
  std::vector<std::string> expected;
  for (const Entry& e : entries) {
    const std::string at = dir + "/" + e.name;
    bool made = e.kind == Entry::kSocket ? LeaveDeadSocket(at)
                : e.kind == Entry::kFile   ? MakeEmptyFile(at)
                                           : symlink((dir + "/dolk-monitor-1.sock").c_str(), at.c_str()) == 0;
    ASSERT_TRUE(made) << e.name;
    if (e.found) expected.push_back(at);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(host::MonitorSocketsIn(dir), expected);
  EXPECT_EQ(host::MonitorSocketsIn(dir + "/"), expected);
  EXPECT_TRUE(host::MonitorSocketsIn(dir + "/other.sock").empty());  // no directory
  EXPECT_TRUE(host::MonitorSocketsIn("/no/such/dir").empty());
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(MonitorStatusTest, TheStatusPayloadCarriesNodeCallerAndTimeLeft) {
  struct Case { host::MonitorStatus sent; host::MonitorStatus read; } cases[] = {
      {{2, "Wanda Caller", 57}, {2, "Wanda Caller", 57}},
      {{255, "J\x81rgen", 0}, {255, "J\x81rgen", 0}},
      {{0, "", -1}, {0, "", -1}},                              // nothing known
      {{70000, "x", 70000}, {0, "x", -1}},                     // out of range: unknown
      {{1, std::string(120, 'n'), 5}, {1, std::string(80, 'n'), 5}},  // a name cut to 80
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sent.caller);
    std::vector<std::uint8_t> p = host::StatusPayload(k.sent);
    host::MonitorStatus got;
    ASSERT_TRUE(host::ParseStatusPayload(p.data(), p.size(), got));
    EXPECT_EQ(got.node, k.read.node);
    EXPECT_EQ(got.caller, k.read.caller);
    EXPECT_EQ(got.minutesLeft, k.read.minutesLeft);
  }
  const std::uint8_t shortOne[] = {1, 0, 5};
  host::MonitorStatus got;
  EXPECT_FALSE(host::ParseStatusPayload(shortOne, sizeof shortOne, got));
}

host::MonitorStatus SampleStatus() { return {3, "Wanda Caller", 42}; }

// A monitor is told who is on the node before the first screen, asked of
// the door as it attaches; without a source there is no status frame.
TEST_F(MonitorTest, AMonitorIsToldTheNodeCallerAndTimeLeftFirst) {
  MonitorConnection before;
  Attach(before);
  EXPECT_FALSE(before.haveStatus);
  host::SetMonitorStatusSource(SampleStatus);
  MonitorConnection c;
  Attach(c);
  ASSERT_TRUE(c.haveStatus);
  EXPECT_EQ(c.status.node, 3);
  EXPECT_EQ(c.status.caller, "Wanda Caller");
  EXPECT_EQ(c.status.minutesLeft, 42);
  ExpectSameAsConsole(c);

  // A status too short to be one ends the connection on the monitor's side.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const std::uint8_t frame[] = {'S', 2, 0, 1, 0};
  ASSERT_EQ(write(sv[0], frame, sizeof frame), ssize_t(sizeof frame));
  MonitorConnection bad;
  bad.fd = sv[1];
  EXPECT_FALSE(host::MonitorReceive(bad));
  EXPECT_FALSE(bad.haveStatus);
  host::MonitorClose(bad);
  close(sv[0]);
}

// The doors at several sockets are asked at once: the one that answers
// with its status, one that accepts but never answers (busy), and sockets
// nobody serves or whose queue of connections is full (left out, without
// holding the asker up).
TEST_F(MonitorTest, AskingTheDoorsListsWhoAnswersAndWhoIsBusy) {
  host::SetMonitorStatusSource(SampleStatus);
  const std::string busy = dir + "/dolk-monitor-9.sock", dead = dir + "/dolk-monitor-8.sock",
                    full = dir + "/dolk-monitor-7.sock";
  auto listening = [](const std::string& at, int backlog) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = UnixAddress(at);
    return bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && listen(s, backlog) == 0 ? s : -1;
  };
  int quiet = listening(busy, 4), stuck = listening(full, 0);
  ASSERT_GE(quiet, 0);
  ASSERT_GE(stuck, 0);
  int filler = socket(AF_UNIX, SOCK_STREAM, 0);  // the one connection a backlog of 0 holds
  const sockaddr_un fullAddr = UnixAddress(full);
  ASSERT_EQ(connect(filler, reinterpret_cast<const sockaddr*>(&fullAddr), sizeof fullAddr), 0);
  ASSERT_TRUE(LeaveDeadSocket(dead));
  std::vector<host::MonitorDoor> doors;
  const auto start = std::chrono::steady_clock::now();
  std::thread asker([&] { doors = host::AskMonitorDoors({busy, dead, full, dir + "/none.sock", path}, 300); });
  // The door serves its socket as its waits would, until the asker is done.
  for (int i = 0; i < 100; ++i) {
    host::ServiceMonitors();
    usleep(5000);
  }
  asker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (int fd : {quiet, stuck, filler}) close(fd);
  ASSERT_EQ(doors.size(), 2u);
  EXPECT_EQ(doors[0].socket, path);  // by node: the one that answered, node 3, first
  EXPECT_TRUE(doors[0].answered);
  EXPECT_EQ(doors[0].status.node, 3);
  EXPECT_EQ(doors[0].status.caller, "Wanda Caller");
  EXPECT_EQ(doors[0].status.minutesLeft, 42);
  EXPECT_EQ(doors[1].socket, busy);
  EXPECT_FALSE(doors[1].answered);
  for (int i = 0; i < 50 && host::MonitorCount() > 0; ++i) {
    host::ServiceMonitors();
    usleep(2000);
  }
  EXPECT_EQ(host::MonitorCount(), 0u);  // the asker attached only to ask
}

}  // namespace
