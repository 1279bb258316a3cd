// The exit path: EXITINFO.BBS written back byte for byte, UserOn.BBS kept
// to the caller's own record, run-time errors, a failed write inside the
// exit handler, and signals ending a real program.
#include "kit/session/exit_handler.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "kit/core/runtime.h"
#include "tests/kit/session/start_fixture.h"
#include "tests/support/faulty_files.h"

namespace {

using startfix::StartTest;

fakes::FakeClock* theClock;

// A door that is charged one minute, then ends.
void OneMinuteDoor() {
  DoorStart();
  theClock->Advance(1092);
  SessionTick();
}

TEST_F(StartTest, ExitInfoIsWrittenBackInPlaceWithOnlyTheKitsFieldsChanged) {
  struct Case { const char* name; std::size_t size; } cases[] = {{"longer record", 2371}, {"board size", 2363}, {"short file", 1400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    theClock = &clock;
    ASSERT_EQ(t.Make("config.place=node\nuseron=none\ndorinfo.port=none\n"), 0);
    std::mt19937 rnd(7);
    std::string before(c.size, '\0');
    for (char& b : before) b = static_cast<char>(rnd());
    ExitInfoImage sane;
    std::copy(before.begin(), before.begin() + std::min<std::size_t>(c.size, sane.bytes.size()), sane.bytes.begin());
    sane.SetBaudRate(0);
    sane.SetTimeLimit(30);
    sane.SetStatusPage(4);
    sane.User().SetMinutesUsed(10);
    std::copy(sane.bytes.begin(), sane.bytes.begin() + std::min<std::size_t>(c.size, sane.bytes.size()), before.begin());
    fixture::WriteBytes(t.node + "/EXITINFO.BBS", before);

    EXPECT_EQ(Run(OneMinuteDoor), 0);
    std::string after = fixture::ReadBytes(t.node + "/EXITINFO.BBS");
    ASSERT_EQ(after.size(), std::max<std::size_t>(c.size, 2363));
    ExitInfoImage got;
    std::copy(after.begin(), after.begin() + 2363, got.bytes.begin());
    EXPECT_EQ(got.TimeLimit(), 29);
    EXPECT_EQ(got.User().MinutesUsed(), 11);
    EXPECT_EQ(got.WriteTime(), "13:45");
    // The bar was blanked, the page that showed is kept; a file too short to
    // hold the page started without a bar (page 10).
    const bool hasPage = c.size > 2263;
    EXPECT_EQ(got.StatusPage(), hasPage ? 4 : 10);
    EXPECT_EQ(got.User().LanguageNumber(), 0);
    // The caller's language number (241 + 915) goes back as 0: this board has
    // no language files, so the language fallback ends at the defaults.
    std::set<std::size_t> changed = {1293, 1294, 241 + 480, 241 + 481, 241 + 915, 1307, 1308, 1309, 1310, 1311, 1312};
    if (!hasPage) changed.insert(2263);
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (changed.count(i)) continue;
      char want = i < before.size() ? before[i] : '\0';
      if (after[i] != want) ADD_FAILURE() << "byte " << i << " changed";
    }
    TearDown();
  }
}

TEST_F(StartTest, UserOnKeepsEveryOtherRecordAndOnlyTheCallersFields) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=0\nuser.name=JOHN DOE\n"
                   "useron=FIRST;1\nuseron=JOHN DOE;2;OLD;Oldtown\nuseron=THIRD;3\n"),
            0);
  std::string path = t.board + "/USERON.BBS";
  std::string before = fixture::ReadBytes(path);
  before[214 + 150] = 'Q';  // a byte of the board's own, changed after start-up below
  EXPECT_EQ(Run(StartOnly), 0);
  ASSERT_TRUE(DropFiles.UserOnFound);
  fixture::WriteBytes(path, before);
  ExitInfo.User().SetHandle("NEWHANDLE");
  ExitInfo.User().SetLocation("Newtown");
  UpdateUserOn();
  std::string after = fixture::ReadBytes(path);
  UserOnRecord rec;
  std::copy(after.begin() + 214, after.begin() + 428, rec.bytes.begin());
  EXPECT_EQ(rec.Handle(), "NEWHANDLE");
  EXPECT_EQ(rec.City(), "Newtown");
  EXPECT_EQ(after[214 + 150], 'Q');  // re-read, not the copy kept since start-up
  EXPECT_EQ(after.substr(0, 214), before.substr(0, 214));
  EXPECT_EQ(after.substr(428), before.substr(428));

  // The slot now holds another caller: nothing is written.
  UserOnRecord other;
  other.SetName("SOMEBODY");
  std::string taken = after.substr(0, 214) + std::string(other.bytes.begin(), other.bytes.end()) + after.substr(428);
  fixture::WriteBytes(path, taken);
  UpdateUserOn();
  EXPECT_EQ(fixture::ReadBytes(path), taken);

  // No record of the caller's at start-up: nothing is written either.
  DropFiles.UserOnFound = false;
  DropFiles.UserOnRecNo = 0;
  fixture::WriteBytes(path, before);
  UpdateUserOn();
  EXPECT_EQ(fixture::ReadBytes(path), before);
}

fakes::FaultyFiles* theFiles;

// A door whose read of its own file fails.
void FailingReadDoor() {
  DoorStart();
  host::FileHandle f;
  CheckIo(host::CurrentFiles().Open("DORINFO1.DEF", 0x40, f));
  theFiles->failReadAt = theFiles->reads + 1;
  char b[4];
  std::size_t got;
  CheckIo(host::CurrentFiles().Read(f, b, sizeof b, got));
}

TEST_F(StartTest, RunTimeErrorIsLoggedAndExitInfoStillWritten) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=0\n"), 0);
  fakes::FaultyFiles files;
  theFiles = &files;
  host::ScopedHost<host::Files> guard(files);
  EXPECT_EQ(Run(FailingReadDoor), 100);
  std::smatch m;
  std::string log = Log();
  ASSERT_TRUE(std::regex_search(log, m, std::regex("> 07-Mar 13:45:10 RA01 Runtime error 100 at ([0-9A-F]{4}):([0-9A-F]{4}) within door, back to the BBS\\.\r\n")))
      << log;
  EXPECT_EQ(std::stoul(m[1].str() + m[2].str(), nullptr, 16), KitExit.ErrorAddress);
  std::string exi = fixture::ReadBytes(t.node + "/EXITINFO.BBS");
  EXPECT_EQ(exi.substr(1308, 5), "13:45");
  EXPECT_TRUE(KitExit.HandlerDone);
}

bool userDoesWritten;

void ErrorDoor() {
  DoorStart();
  userDoesWritten = std::filesystem::exists(std::string(RaConfig.BbsDir.view()) + "UserDoes.1");
  RunError(106);
}

// A remote session whose EXITINFO.BBS does not open at the end: the port is
// released before the write, yet the message comes out whole on the local
// screen with its three bells, and no "Carrier lost." is logged.
TEST_F(StartTest, FailedExitInfoWriteAfterTheLinkIsReleasedShowsTheWholeMessage) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=2400\ndorinfo.port=COM1\n"), 0);
  link.carrierGoesAtDeinit = true;
  fakes::FaultyFiles files;
  files.failWriteOpensOf = "EXITINFO.BBS";
  host::ScopedHost<host::Files> guard(files);
  fakes::RecordingScreen screen;
  host::ScopedHost<host::Screen> screenGuard(screen);
  EXPECT_EQ(Run([] {
              DoorStart();
              Halt(0);
            }),
            0);
  EXPECT_EQ(link.deinits, 1);
  EXPECT_NE(Screen().find("Error while opening: " + t.node + "/EXITINFO.BBS (Write)|Please check this out and run again."),
            std::string::npos)
      << Screen();
  EXPECT_EQ(screen.beeps, 3);
  EXPECT_EQ(Log().find("Carrier lost."), std::string::npos) << Log();
}

TEST_F(StartTest, FailedExitInfoWriteKeepsTheCodeAndRunsTheRemainingSteps) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=0\n"), 0);
  fakes::FaultyFiles files;
  files.failWriteOpensOf = "EXITINFO.BBS";
  host::ScopedHost<host::Files> guard(files);
  std::string before = fixture::ReadBytes(t.node + "/EXITINFO.BBS");
  ASSERT_EQ(chdir(t.root.c_str()), 0);
  EXPECT_EQ(Run(ErrorDoor), 106);
  EXPECT_TRUE(userDoesWritten);
  std::string screen = Screen();
  EXPECT_NE(screen.find("Error while opening: " + t.node + "/EXITINFO.BBS (Write)|Please check this out and run again."),
            std::string::npos)
      << screen;
  EXPECT_EQ(fixture::ReadBytes(t.node + "/EXITINFO.BBS"), before);
  EXPECT_TRUE(KitExit.HandlerDone);  // the steps after the write ran
  EXPECT_FALSE(std::filesystem::exists(t.board + "/UserDoes.1"));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), t.node);
  // A second call never starts a second exit.
  KitExit.HandlerDone = false;
  ExitHandler();
  EXPECT_FALSE(KitExit.HandlerDone);
}

// A door whose SIGTERM is noticed by the key poll inside a write: the halt
// passes through std::cout and leaves it bad.
void TerminatedInAWriteDoor() {
  DoorStart();
  KitSignals.Terminate = SIGTERM;
  std::cout << "still drawing";
  ADD_FAILURE() << "the write did not end the program";
}

TEST_F(StartTest, HaltThroughAWriteStillRunsTheWholeExitPath) {
  // With a caller, the exit path writes to the caller before it gives
  // standard output back to the console.
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=2400\n"), 0);
  EXPECT_EQ(Run(TerminatedInAWriteDoor), 0);
  EXPECT_TRUE(KitExit.HandlerDone);
  EXPECT_NE(Log().find("Terminated by signal SIGTERM.\r\n"), std::string::npos) << Log();
  EXPECT_EQ(fixture::ReadBytes(t.node + "/EXITINFO.BBS").substr(1308, 5), "13:45");
  // Standard output works again for whatever the program writes after.
  EXPECT_TRUE(std::cout.good());
}

// A door that must not get past its start.
void EndedAtStartDoor() {
  DoorStart();
  ADD_FAILURE() << "the signal was lost";
}

// A signal that came before the door's code ran (the handlers are the
// program's first step) ends the session at the first clock step, through
// the whole exit path.
TEST_F(StartTest, ASignalBeforeTheStartIsNotLost) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=0\n"), 0);
  KitSignals.Terminate = SIGTERM;
  EXPECT_EQ(Run(EndedAtStartDoor), 0);
  EXPECT_TRUE(KitExit.HandlerDone);
  EXPECT_NE(Log().find("Terminated by signal SIGTERM.\r\n"), std::string::npos) << Log();
  EXPECT_EQ(fixture::ReadBytes(t.node + "/EXITINFO.BBS").substr(1308, 5), "13:45");
}

TEST(RunTimeErrorTextTest, TwoSixteenBitHexValues) {
  EXPECT_EQ(RunTimeErrorText(106, 0x00012A3C), "Runtime error 106 at 0001:2A3C within door, back to the BBS.");
  EXPECT_EQ(RunTimeErrorText(201, 0x0A3C01F7), "Runtime error 201 at 0A3C:01F7 within door, back to the BBS.");
}

// The real test door in a child process, ended by a signal.
TEST(SignalTest, HangupAndTerminationEndThroughTheExitHandler) {
  struct Case { int sig; const char* line; } cases[] = {{SIGHUP, "Carrier lost."}, {SIGTERM, "Terminated by signal SIGTERM."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    fixture::TempBoard t;
    ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=0\n"), 0);
    std::string exi = fixture::ReadBytes(t.node + "/EXITINFO.BBS");
    exi[1307] = 5;
    exi.replace(1308, 5, "xx:xx");
    fixture::WriteBytes(t.node + "/EXITINFO.BBS", exi);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(t.node.c_str()) != 0) _exit(99);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      std::string door = std::string(DOLK_BINARY_DIR) + "/kit_test_door";
      execl(door.c_str(), door.c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
    std::string ready = t.node + "/READY";
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready));
    kill(pid, c.sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(fixture::ReadBytes(t.board + "/RA.LOG").find(std::string(c.line) + "\r\n"), std::string::npos);
    std::string after = fixture::ReadBytes(t.node + "/EXITINFO.BBS");
    EXPECT_TRUE(std::regex_match(after.substr(1308, 5), std::regex("[0-9]{2}:[0-9]{2}"))) << after.substr(1308, 5);
  }
}

}  // namespace
