// Ends of session under a real connection: the caller hanging up, the time
// limit, inactivity and the board's SIGTERM, each through the exit handler
// with its log line, EXITINFO.BBS written back and the node files left as
// the board expects. Runs the user list when it is built, else the kit's own
// test door.
#include <gtest/gtest.h>

#include "tests/e2e/door_session.h"

namespace e2e {
namespace {

std::string Door() { return HaveBinary("vok_user") ? "vok_user" : KitTestDoor(); }
bool UserList() { return Door() == "vok_user"; }

// A few users, so the list has a page to show.
const char kUsers[] =
    "users.bbs=Ann Lee;Annie;Oslo;12;345;100\n"
    "users.bbs=Bo Jones;Bojo;Lund;1;2;20\n"
    "users.bbs=Cy Moss;Cyan;Bergen;0;7;20\n";

SessionOptions Options(Link link, std::string board = {}) {
  SessionOptions o;
  o.binary = Door();
  o.link = link;
  o.board = kUsers + board;
  o.config = {"", "100", "N", "7", "-= pRIVATE =-", "0"};
  return o;
}

// The door is up and waiting for keys: the first page (or, for the kit's
// test door, its READY mark).
bool Up(DoorSession& s) {
  if (UserList()) return s.CallerShows("PaGE [1/", 8000) && s.CallerShows("[EXIT]");
  return s.WaitFor([&] { return fs::exists(s.Node() + "/READY"); }, 8000);
}

// What every end leaves (see ExpectSessionEnd); the user list hides the
// bar (page 10), the test door leaves the board's page showing.
void ExpectCleanEnd(DoorSession& s, int code, const std::string& logLine) {
  ExpectSessionEnd(s, code, logLine,
                   UserList() ? 10 : static_cast<unsigned char>(s.ExitInfoBefore()[ExitInfoFields::kStatusPage]));
}

TEST(SessionEndTest, BoardTerminatesTheDoorOnEveryKindOfLink) {
  for (Link link : {Link::kTelnet, Link::kSocket, Link::kPty}) {
    SCOPED_TRACE(static_cast<int>(link));
    DoorSession s(Options(link));
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(Up(s)) << s.Caller().Text();
    EXPECT_TRUE(fs::exists(s.Board() + "/UserDoes.1"));
    s.Signal(SIGTERM);
    ExpectCleanEnd(s, s.WaitExit(), "Terminated by signal SIGTERM.");
    EXPECT_EQ(link == Link::kTelnet, s.CallerSawTelnet());
  }
}

// A board that keeps its CONFIG.RA in the node directory needs no RA.
TEST(SessionEndTest, WithoutRaTheConfigurationIsFoundInTheNodeDirectory) {
  SessionOptions o = Options(Link::kSocket, "config.place=node\n");
  o.setRa = false;
  DoorSession s(o);
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(Up(s)) << s.Caller().Text() << s.Drawn().Text();
  s.Signal(SIGTERM);
  ExpectCleanEnd(s, s.WaitExit(), "Terminated by signal SIGTERM.");
}

TEST(SessionEndTest, CallerHangingUpEndsTheSessionAsCarrierLost) {
  for (Link link : {Link::kTelnet, Link::kSocket, Link::kPty}) {
    SCOPED_TRACE(static_cast<int>(link));
    DoorSession s(Options(link));
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(Up(s)) << s.Caller().Text();
    s.HangUp();
    ExpectCleanEnd(s, s.WaitExit(), "Carrier lost.");
  }
}

// With the clock sped up 60 times a minute passes in a second: a caller
// with two minutes left is warned and then sent off.
TEST(SessionEndTest, TimeRunningOutWarnsThenEnds) {
  SessionOptions o = Options(Link::kTelnet, "exitinfo.timelimit=2\nuser.minutesused=10\n");
  o.tickScale = 60;
  DoorSession s(o);
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(Up(s));
  // The caller keeps typing (a key the door ignores), so inactivity is no end.
  bool warned = s.WaitFor([&] {
    s.CallerTypes("x");
    return s.CallerBytes().find("WARNING -- Time remaining: 1 ") != std::string::npos;
  }, 6000);
  EXPECT_TRUE(warned) << s.CallerBytes();
  int code = s.WaitExit(6000);
  EXPECT_NE(s.CallerBytes().find("Sorry, daily time limit exceeded -- call back tomorrow."), std::string::npos);
  EXPECT_EQ(code, 0);
  std::string after = fixture::ReadBytes(s.ExitInfoPath());
  EXPECT_EQ(U16At(after, ExitInfoFields::kTimeLimit), 0u);
  EXPECT_EQ(U16At(after, ExitInfoFields::kMinutesUsed), 12u);
  EXPECT_EQ(UntouchedDifferences(s.ExitInfoBefore(), after), "");
  EXPECT_FALSE(fs::exists(s.Board() + "/UserDoes.1"));
  EXPECT_EQ(s.Log().find("Runtime error"), std::string::npos);
}

// Four idle minutes (four seconds at 60 times speed): a warning at three,
// the disconnection at four.
TEST(SessionEndTest, InactivityWarnsThenDisconnects) {
  SessionOptions o = Options(Link::kSocket);
  o.tickScale = 60;
  DoorSession s(o);
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(Up(s));
  int code = s.WaitExit(10000);
  const std::string& seen = s.CallerBytes();
  std::size_t warn = seen.find("You are about to be disconnected for inactivity!");
  std::size_t gone = seen.find("* User Inactivity Timeout, Disconnecting *");
  EXPECT_NE(warn, std::string::npos) << seen;
  EXPECT_NE(gone, std::string::npos);
  EXPECT_LT(warn, gone);
  ExpectCleanEnd(s, code, "Keyboard inactivity timeout. User disconnected.");
  // Time was charged for the idle minutes.
  std::string after = fixture::ReadBytes(s.ExitInfoPath());
  EXPECT_EQ(U16At(after, ExitInfoFields::kTimeLimit) + 4, U16At(s.ExitInfoBefore(), ExitInfoFields::kTimeLimit));
}

// The caller going while the door is busy: during the display file (the
// first bytes have just arrived) and at a press-enter prompt in the middle
// of a search; and the board's SIGTERM during the display file.
TEST(SessionEndTest, EndsWhileTheDoorIsBusy) {
  if (!UserList()) GTEST_SKIP() << "the user list (vok_user) is not built";
  std::string many;
  for (int i = 0; i < 30; ++i) many += "users.bbs=Searched User " + std::to_string(i) + "\n";
  struct Case { const char* what; bool midSearch; bool term; } cases[] = {
      {"hang-up during the display file", false, false},
      {"hang-up in the middle of a search", true, false},
      {"SIGTERM during the display file", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorSession s(Options(Link::kTelnet, many));
    ASSERT_TRUE(s.Made());
    if (c.midSearch) {
      ASSERT_TRUE(Up(s));
      s.CallerRight(5);
      s.CallerEnter();
      ASSERT_TRUE(s.CallerShows("NAME TO SEARCH FOR: ["));
      s.CallerTypes("searched");
      s.CallerEnter();
      ASSERT_TRUE(s.CallerShows("sMACK eNTER"));
    } else {
      // The door's own clear screen before its display file, after the one
      // that ends start-up.
      auto clears = [&] {
        int n = 0;
        for (std::size_t at = 0; (at = s.CallerBytes().find("\x1b[2J", at)) != std::string::npos; ++at) ++n;
        return n;
      };
      ASSERT_TRUE(s.WaitFor([&] { return clears() >= 2; }, 8000));
    }
    if (c.term) s.Signal(SIGTERM);
    else s.HangUp();
    ExpectCleanEnd(s, s.WaitExit(), c.term ? "Terminated by signal SIGTERM." : "Carrier lost.");
  }
}

// EXITINFO.BBS gone by the time the door ends: the whole message reaches
// the sysop's screen (path, "(Write)", the request to check it, the bells)
// although the caller's link is already closed, and the log blames nobody:
// the caller did not lose carrier.
TEST(SessionEndTest, FailedExitInfoWriteShowsTheWholeMessageAndNoCarrierLoss) {
  if (!UserList()) GTEST_SKIP() << "the user list (vok_user) is not built";
  DoorSession s(Options(Link::kTelnet));
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(Up(s)) << s.Caller().Text();
  fs::remove(s.ExitInfoPath());
  s.CallerRight(6);  // EXIT
  s.CallerEnter();
  EXPECT_EQ(s.WaitExit(), 0);
  std::optional<PcScreen> cap = s.ReadCapture();  // the last capture, written at exit
  ASSERT_TRUE(cap.has_value());
  // The rows one after the other: a long path runs on into the next row.
  std::string flat;
  for (int y = 1; y <= kRows; ++y) flat += cap->Row(y);
  const std::size_t first = flat.find("Error while opening: " + s.ExitInfoPath() + " (Write)");
  const std::size_t second = flat.find("Please check this out and run again.");
  ASSERT_NE(first, std::string::npos) << cap->Text();
  ASSERT_NE(second, std::string::npos) << cap->Text();
  EXPECT_GT(second, first);
  EXPECT_EQ(second % kCols, 0u) << "the request starts a row of its own";
  // The bells: three of them after the message on the sysop's terminal.
  s.Settle();
  EXPECT_NE(s.DrawnBytes().find("\a\a\a"), std::string::npos);
  EXPECT_TRUE(s.Drawn().Shows("Please check this out and run again.")) << s.Drawn().Text();
  const std::string log = s.Log();
  EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
  EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
}

// The board's SIGTERM against a caller who has stopped reading, and against
// one who reads a trickle, while the door sends a display file far larger
// than the connection holds: output waits get two seconds together once the
// session ends, so EXITINFO.BBS is written back within three seconds of the
// signal whatever the caller does.
TEST(SessionEndTest, ACallerWhoStopsReadingCannotHoldTheEnd) {
  if (!UserList()) GTEST_SKIP() << "the user list (vok_user) is not built";
  for (bool trickle : {false, true}) {
    SCOPED_TRACE(trickle ? "a trickle reader" : "a caller who never reads");
    SessionOptions o = Options(Link::kSocket);
    o.socketBuffer = 4096;
    o.prepare = [](const fixture::TempBoard& t) {
      std::string huge;
      while (huge.size() < (1u << 20)) huge += "\x1b[5;5HA long display file being sent to the caller. ";
      fs::remove(t.root + "/door/VOK_USER.ANS");
      fixture::WriteBytes(t.root + "/door/VOK_USER.ANS", huge);
    };
    DoorSession s(o);
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(s.CallerShows("A long display file", 8000)) << s.Caller().Text();
    s.ReadCaller(false);
    auto readALittle = [&] {
      if (trickle) s.CallerReadSome(64);
      s.Pump(100);
    };
    for (int i = 0; i < 15; ++i) readALittle();
    ASSERT_TRUE(s.Running());
    ASSERT_EQ(fixture::ReadBytes(s.ExitInfoPath()), s.ExitInfoBefore());
    const auto start = Clock::now();
    s.Signal(SIGTERM);
    bool written = false;
    while (!written && Clock::now() - start < std::chrono::seconds(10)) {
      readALittle();
      written = fixture::ReadBytes(s.ExitInfoPath()) != s.ExitInfoBefore();
    }
    const auto took = Clock::now() - start;
    EXPECT_TRUE(written);
    // A caller who never reads holds the door in its output until the bound
    // ends the wait: two seconds are the floor. (A trickle lets the door see
    // the signal at once, and what is left may fit the connection.)
    if (!trickle) {
      EXPECT_GE(took, std::chrono::milliseconds(1900));
    }
    EXPECT_LT(took, std::chrono::seconds(3)) << std::chrono::duration<double>(took).count() << " s";
    ExpectCleanEnd(s, s.WaitExit(8000), "Terminated by signal SIGTERM.");
  }
}

// The processes whose parent is pid and whose name is comm.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& comm) {
  std::vector<pid_t> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = fixture::ReadBytes(e.path().string() + "/stat");
    std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    if (stat.substr(open + 1, close - open - 1) != comm || stat[close + 2] == 'Z') continue;
    if (std::atoi(stat.c_str() + close + 4) == parent) found.push_back(std::stoi(name));
  }
  return found;
}

bool Alive(pid_t pid) {
  std::string stat = fixture::ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// A program run by ^X from the display file ends with its door: on the
// board's SIGTERM and on the caller hanging up it is asked to end, and one
// that ignores that is killed two seconds later; the session then ends
// through its exit steps and no process is left.
TEST(SessionEndTest, AProgramRunFromTheDoorEndsWithIt) {
  if (!UserList()) GTEST_SKIP() << "the user list (vok_user) is not built";
  struct Case { const char* what; bool hangUp; bool stubborn; const char* logLine; } cases[] = {
      {"SIGTERM", false, false, "Terminated by signal SIGTERM."},
      {"hang-up", true, false, "Carrier lost."},
      {"SIGTERM, a program that ignores it", false, true, "Terminated by signal SIGTERM."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SessionOptions o = Options(Link::kTelnet, "config.allowcommands=1\n");
    const bool stubborn = c.stubborn;
    o.prepare = [stubborn](const fixture::TempBoard& t) {
      const std::string door = t.root + "/door/";
      fs::remove(door + "VOK_USER.ANS");
      std::string command = "/bin/sleep 20";
      if (stubborn) {
        fixture::WriteBytes(door + "stubborn", "#!/bin/sh\ntrap '' TERM\nexec /bin/sleep 20\n");
        fs::permissions(door + "stubborn", fs::perms::owner_all);
        command = door + "stubborn";
      }
      fixture::WriteBytes(door + "VOK_USER.ANS", "Before\r\n\x18" + command + "|After\r\n");
    };
    DoorSession s(o);
    ASSERT_TRUE(s.Made());
    std::vector<pid_t> program;
    ASSERT_TRUE(s.WaitFor([&] { return !(program = ChildrenNamed(s.Pid(), "sleep")).empty(); }, 8000))
        << s.Caller().Text();
    const auto start = Clock::now();
    if (c.hangUp) s.HangUp();
    else s.Signal(SIGTERM);
    const int code = s.WaitExit(10000);
    const auto took = Clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(c.stubborn ? 5 : 3)) << std::chrono::duration<double>(took).count() << " s";
    if (c.stubborn) {
      EXPECT_GE(took, std::chrono::milliseconds(1900));
    }
    ExpectCleanEnd(s, code, c.logLine);
    for (int i = 0; i < 100 && Alive(program[0]); ++i) usleep(10000);
    EXPECT_FALSE(Alive(program[0])) << "the program outlived its door";
    EXPECT_EQ(s.Caller().Text().find("After"), std::string::npos);
  }
}

// A door killed outright (SIGKILL, no exit path) while a program it ran has
// started children of its own, which take no notice of the terminal's
// hang-up: the whole group is gone within two seconds, and with it the last
// holder of the caller's connection.
TEST(SessionEndTest, AKilledDoorTakesItsProgramsChildrenWithIt) {
  if (!UserList()) GTEST_SKIP() << "the user list (vok_user) is not built";
  SessionOptions o = Options(Link::kSocket, "config.allowcommands=1\n");
  o.prepare = [](const fixture::TempBoard& t) {
    const std::string door = t.root + "/door/";
    fs::remove(door + "VOK_USER.ANS");
    fixture::WriteBytes(door + "family", "#!/bin/sh\ntrap '' HUP\n/bin/sleep 20 &\n/bin/sleep 20 &\nwait\n");
    fs::permissions(door + "family", fs::perms::owner_all);
    fixture::WriteBytes(door + "VOK_USER.ANS", "Before\r\n\x18" + door + "family|After\r\n");
  };
  DoorSession s(o);
  ASSERT_TRUE(s.Made());
  std::vector<pid_t> shell, sleepers;
  ASSERT_TRUE(s.WaitFor([&] {
    shell = ChildrenNamed(s.Pid(), "family");
    if (shell.empty()) return false;
    sleepers = ChildrenNamed(shell[0], "sleep");
    return sleepers.size() == 2;
  }, 8000)) << s.Caller().Text();
  s.Signal(SIGKILL);
  const auto start = Clock::now();
  ASSERT_TRUE(s.WaitFor([&] { return !s.Running(); }, 5000));
  auto alive = [&] {
    for (pid_t p : sleepers)
      if (Alive(p)) return true;
    return Alive(shell[0]);
  };
  while (alive() && Clock::now() - start < std::chrono::seconds(4)) usleep(10000);
  EXPECT_FALSE(alive()) << "the program's children outlived their door";
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_TRUE(s.WaitFor([&] { return s.CallerEnded(); }, 2000)) << "the caller's connection stays open";
}

}  // namespace
}  // namespace e2e
