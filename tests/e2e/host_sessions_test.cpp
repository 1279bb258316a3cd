// The real door under the boards most Linux sysops run, started as each
// board starts a native door with the README's door entry and the drop
// files the board writes: Synchronet's socket and stdio doors, Mystic and
// ENiGMA½ on standard input and output and ENiGMA½'s connect-back socket.
// Each shows the first page, answers keys, and ends by EXIT and by the
// caller hanging up, with nothing written into the board's files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>

#include <string>
#include <vector>

#include "tests/e2e/host_session.h"
#include "util/cp437.h"

namespace e2e {
namespace {

// The README's door entries, exactly as a sysop types them; the tests run
// them with the board's codes filled in.
constexpr const char* kSynchronetEntry = "./vok_user -D %f";
constexpr const char* kMysticEntry = "/opt/doors/vok_user/vok_user -D %P";
constexpr const char* kEnigmaStdioArgs = "args: [ \"-D\", \"{dropFilePath}\" ]";
constexpr const char* kEnigmaSocketArgs = "args: [ \"-D\", \"{dropFilePath}\", \"--connect\", \"127.0.0.1:{srvPort}\" ]";

std::string Readme() { return fixture::ReadBytes(std::string(DOLK_SOURCE_DIR) + "/README.md"); }

TEST(HostSessionsTest, TheReadmeGivesTheEntriesTheseTestsRun) {
  const std::string readme = Readme();
  for (const char* entry : {kSynchronetEntry, kMysticEntry, kEnigmaStdioArgs, kEnigmaSocketArgs}) {
    SCOPED_TRACE(entry);
    EXPECT_NE(readme.find(entry), std::string::npos);
  }
}

// The words after the program of a command line, split at blanks as
// Synchronet and the shell split it.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = line.find(' ');
  while (at != std::string_view::npos) {
    std::size_t next = line.find(' ', at + 1);
    std::string_view w = line.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    if (!w.empty()) words.emplace_back(w);
    at = next;
  }
  return words;
}

// The quoted strings of an hjson args list.
std::vector<std::string> Quoted(std::string_view list) {
  std::vector<std::string> words;
  for (std::size_t open = list.find('"'); open != std::string_view::npos; open = list.find('"', open + 1)) {
    std::size_t close = list.find('"', open + 1);
    words.emplace_back(list.substr(open + 1, close - open - 1));
    open = close;
  }
  return words;
}

// A board's code in each word replaced by what the board puts there.
std::vector<std::string> Fill(std::vector<std::string> words,
                              const std::vector<std::pair<std::string, std::string>>& codes) {
  for (std::string& w : words)
    for (const auto& [code, value] : codes)
      for (std::size_t at = w.find(code); at != std::string::npos; at = w.find(code, at + value.size()))
        w.replace(at, code.size(), value);
  return words;
}

struct Host {
  const char* name;
  HostOptions options;
};

// Each board's way of starting the door. The codes of the entries above are
// filled in as the board fills them: Synchronet's %f is the drop file's
// path, Mystic's %P the node's temporary directory, ENiGMA's
// {dropFilePath} and {srvPort} the drop file and the port it listens on.
std::vector<Host> Hosts() {
  std::vector<Host> hosts;
  {
    HostOptions o;  // Synchronet, I/O method Socket: fd 9 as DOOR32.SYS says, LF line ends
    o.dropFiles = {{"synchronet-3.22a/native-socket/DOOR32.SYS", "DOOR32.SYS"},
                   {"synchronet-3.22a/native-socket/DOOR.SYS", "DOOR.SYS"}};
    o.dropDir = "sbbs/node2";
    o.attach = Attach::kInheritedSocket;
    o.socketFd = 9;
    o.args = Fill(Words(kSynchronetEntry), {{"%f", "{DROPDIR}DOOR32.SYS"}});
    o.env = {"SBBSNODE={DROPDIR}", "SBBSCTRL={ROOT}sbbs/ctrl/", "SBBSNNUM=2"};
    hosts.push_back({"Synchronet socket door", o});
  }
  {
    HostOptions o;  // Synchronet, I/O method Standard: a cooked pty
    o.dropFiles = {{"synchronet-3.22a/native-stdio/DOOR32.SYS", "DOOR32.SYS"}};
    o.dropDir = "sbbs/node2";
    o.attach = Attach::kStdioPty;
    o.args = Fill(Words(kSynchronetEntry), {{"%f", "{DROPDIR}DOOR32.SYS"}});
    o.env = {"SBBSNODE={DROPDIR}", "SBBSCTRL={ROOT}sbbs/ctrl/", "SBBSNNUM=2"};
    hosts.push_back({"Synchronet stdio door", o});
  }
  {
    HostOptions o;  // Mystic: /bin/sh -c from its system directory, door32.sys with handle 0
    o.dropFiles = {{"mystic-1.10a38/linux/door32.sys", "door32.sys"},
                   {"mystic-1.10a38/linux/DOOR.SYS", "DOOR.SYS"}};
    o.dropDir = "mystic/temp2";
    o.cwd = "mystic";
    o.attach = Attach::kStdioPty;
    o.shell = true;
    o.args = Fill(Words(kMysticEntry), {{"%P", "{DROPDIR}"}});
    hosts.push_back({"Mystic", o});
  }
  {
    HostOptions o;  // ENiGMA½, io: stdio: a pty, started in the door's directory
    o.dropFiles = {{"enigma-0.5.0-beta/node1/door32.sys", "door32.sys"}};
    o.dropDir = "enigma/drop/node1";
    o.attach = Attach::kStdioPty;
    o.args = Fill(Quoted(kEnigmaStdioArgs), {{"{dropFilePath}", "{DROPDIR}door32.sys"}});
    hosts.push_back({"ENiGMA stdio", o});
  }
  {
    HostOptions o;  // ENiGMA½, io: socket: the door connects back to the board's port
    o.dropFiles = {{"enigma-0.5.0-beta/node3/door32.sys", "door32.sys"}};
    o.dropDir = "enigma/drop/node3";
    o.attach = Attach::kConnectBack;
    o.args = Fill(Quoted(kEnigmaSocketArgs), {{"{dropFilePath}", "{DROPDIR}door32.sys"}, {"{srvPort}", "{PORT}"}});
    hosts.push_back({"ENiGMA connect-back socket", o});
  }
  return hosts;
}

// The door's banner line, as another board's DOLK.LOG holds it: in UTF-8,
// ended by LF, tagged with the board's kind.
const std::string kLogLine =
    Cp437TextToUtf8("  [\xc4\xc4\xc4\xcd\xcd[V\xadK USERLIST V0.5]\xcd\xcd\xc4\xc4\xc4]  ") + "\n";

// The door is up: its first page with the bar, the users of the list.
bool Up(HostSession& s) {
  return s.CallerShows("PaGE [1/1]") && s.CallerShows("[EXIT]") && s.CallerShows("Ann Lee");
}

// The board's files made, the door started as the board starts it, and up.
::testing::AssertionResult Started(HostSession& s) {
  if (!s.Made()) return ::testing::AssertionFailure() << "the board's files were not made";
  if (!s.Start()) return ::testing::AssertionFailure() << "the door did not start";
  if (!Up(s)) return ::testing::AssertionFailure() << "no first page:\n" << s.Caller().Text();
  return ::testing::AssertionSuccess();
}

// Keys are answered: the credits screen and back.
void AnswersKeys(HostSession& s) {
  s.CallerTypes("i");
  ASSERT_TRUE(s.CallerShows("!! SECRET SCREEN !!")) << s.Caller().Text();
  s.CallerTypes("\r");
  ASSERT_TRUE(s.WaitFor([&] { return !s.Caller().Shows("!! SECRET SCREEN !!") && s.Caller().Shows("Bo Jones"); }))
      << s.Caller().Text();
}

void ExpectNothingOfTheBoardsTouched(HostSession& s) {
  EXPECT_EQ(s.HostChanges(), "");
  const std::string log = s.DoorLog();
  EXPECT_NE(log.find(kLogLine), std::string::npos) << log;
  EXPECT_EQ(log.find("\r"), std::string::npos) << "CR LF line ends";
  EXPECT_EQ(log.find(" RA"), std::string::npos) << "the Remote Access tag";
  EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
}

TEST(HostSessionsTest, EachBoardsDoorEndsByExit) {
  for (const Host& h : Hosts()) {
    SCOPED_TRACE(h.name);
    HostSession s(h.options);
    ASSERT_TRUE(Started(s));
    AnswersKeys(s);
    s.CallerTypes("\x1b[D");  // left from NEXT: EXIT
    s.CallerTypes("\r");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.CallerShows("USERLIST V0.5 - VORTaN 96", 2000)) << s.Caller().Text();
    ExpectNothingOfTheBoardsTouched(s);
    if (std::optional<termios> mode = s.PtyMode()) {
      EXPECT_TRUE(mode->c_lflag & ICANON) << "the board's terminal is given back cooked";
      EXPECT_TRUE(mode->c_lflag & ECHO);
      EXPECT_TRUE(mode->c_oflag & ONLCR);
    }
  }
}

TEST(HostSessionsTest, EachBoardsDoorEndsWhenTheCallerHangsUp) {
  for (const Host& h : Hosts()) {
    SCOPED_TRACE(h.name);
    HostSession s(h.options);
    ASSERT_TRUE(Started(s));
    AnswersKeys(s);
    s.HangUp();
    EXPECT_EQ(s.WaitExit(), 0);
    ExpectNothingOfTheBoardsTouched(s);
    EXPECT_NE(s.DoorLog().find("Carrier lost."), std::string::npos) << s.DoorLog();
  }
}

// The caller's terminal in cooked mode would echo every key and wait for a
// line: the door puts it in raw mode, so a single key acts at once and is
// not echoed.
TEST(HostSessionsTest, ACookedTerminalIsMadeRaw) {
  std::vector<Host> hosts = Hosts();
  HostSession s(hosts[1].options);  // Synchronet's stdio door
  ASSERT_TRUE(Started(s));
  std::optional<termios> mode = s.PtyMode();
  ASSERT_TRUE(mode);
  EXPECT_FALSE(mode->c_lflag & (ICANON | ECHO));
  const std::size_t before = s.CallerBytes().size();
  s.CallerTypes("i");
  ASSERT_TRUE(s.CallerShows("!! SECRET SCREEN !!")) << "one key, no line end";
  EXPECT_NE(s.CallerBytes().substr(before, 1), "i") << "no echo";
  s.HangUp();
  EXPECT_EQ(s.WaitExit(), 0);
}

// Whether the bytes stand anywhere in the process's readable memory; an
// empty answer when its memory cannot be read at all (a process that is not
// dumpable, to anyone but a privileged reader).
std::optional<bool> InMemory(pid_t pid, const std::string& bytes) {
  const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return std::nullopt;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  bool found = false;
  while (!found && std::getline(maps, line)) {
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[0] != 'r') continue;
    // The sanitizers' shadow memory is terabytes of nothing: regions past
    // 256 MB are no heap or stack of the door's.
    if (to - from > (256ul << 20)) continue;
    // A megabyte at a time, each piece overlapping the one before by the
    // length of what is looked for.
    std::string piece;
    for (unsigned long at = from; at < to && !found;) {
      const std::size_t n = std::min<unsigned long>(1ul << 20, to - at);
      std::string chunk(n, '\0');
      const ssize_t got = pread(mem, chunk.data(), n, static_cast<off_t>(at));
      if (got <= 0) break;
      piece = piece.substr(piece.size() > bytes.size() ? piece.size() - bytes.size() : 0) +
              chunk.substr(0, static_cast<std::size_t>(got));
      found = piece.find(bytes) != std::string::npos;
      at += static_cast<unsigned long>(got);
    }
  }
  close(mem);
  return found;
}

// The caller's password from DOOR.SYS, short (kept inside a string object)
// or long, is nowhere in the door's memory once the drop file is read.
TEST(HostSessionsTest, TheCallersPasswordIsNotKeptInMemory) {
  for (const std::string password : {"Pw0rd9XyZq", "AMuchLongerPassw0rdOf30Chars!"}) {
    SCOPED_TRACE(password);
    HostOptions o;
    o.dropFiles = {{"synchronet-3.22a/dos/DOOR.SYS", "DOOR.SYS"}};
    o.dropDir = "node1";
    o.attach = Attach::kStdioPty;
    o.args = {"-D", "{DROPDIR}DOOR.SYS"};
    HostSession s(o);
    ASSERT_TRUE(s.Made());
    std::string doorSys = fixture::ReadBytes(s.DropDir() + "DOOR.SYS");
    const std::size_t at = doorSys.find("SECRET");
    ASSERT_NE(at, std::string::npos);
    doorSys.replace(at, 6, password);
    fixture::WriteBytes(s.DropDir() + "DOOR.SYS", doorSys);
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.CallerShows("[EXIT]")) << s.Caller().Text();
    // Its tail: a string that is moved or cleared may lose only its first byte.
    const std::optional<bool> found = InMemory(s.Pid(), password.substr(1));
    if (found) {
      EXPECT_FALSE(*found) << "the password is in the door's memory";
    }
    s.HangUp();
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

// The sysop tries the door with -L in a terminal of their own: no drop file,
// no caller; the local screen is drawn on the terminal and its keys work.
TEST(HostSessionsTest, TheSysopTriesTheDoorLocally) {
  HostOptions o;
  o.dropDir = "none";
  o.attach = Attach::kStdioPty;
  o.args = {"-L"};
  o.localScreen = true;
  HostSession s(o);
  ASSERT_TRUE(Started(s));
  AnswersKeys(s);
  s.CallerTypes("\x1b[D\r");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_NE(s.DoorLog().find(kLogLine), std::string::npos) << s.DoorLog();
}

// A malformed drop file, as a board would hand it: the door ends at once
// with its message on the local screen, and nothing of the board's touched.
TEST(HostSessionsTest, AMalformedDropFileEndsTheStartWithItsMessage) {
  HostOptions o = Hosts()[3].options;  // ENiGMA stdio
  HostSession s(o);
  ASSERT_TRUE(s.Made());
  fixture::WriteBytes(s.DropDir() + "door32.sys", "2\r\n-1\r\n");
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitExit(), 0);
  const std::string screen = fixture::ReadBytes(s.CapturePath());
  ASSERT_EQ(screen.size(), 4000u);
  std::string text;
  for (std::size_t i = 0; i < screen.size(); i += 2) text += screen[i];
  EXPECT_NE(text.find(s.DropDir() + "door32.sys, line 3: missing: a DOOR32.SYS has 11 lines."), std::string::npos)
      << text.substr(0, 240);
}

}  // namespace
}  // namespace e2e
