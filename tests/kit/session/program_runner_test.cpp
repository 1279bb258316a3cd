// The program runner with the real child program record_args: the
// command-line codes, the hand-over and take-back (directory, link, clock,
// drop file), a program that cannot start, and caller names that try to
// change the command.
#include "kit/session/program_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "kit/session/exit_handler.h"
#include "kit/term/macro_codes.h"
#include "tests/kit/session/session_fixture.h"
#include "tests/support/record_args_log.h"

namespace {

namespace fs = std::filesystem;

class ProgramRunnerTest : public session_test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ResetKitDirs();
    ResetDropFiles();
    ResetMacroCodes();
    load = dir + "/load";
    fs::create_directories(load);
    fs::create_symlink(fakes::RecordArgsProgram(), load + "/record");
    KitDirs.LoadDir = load.c_str();
    KitDirs.StartDir = (load + "/").c_str();
    KitDirs.ExitInfoPath = (dir + "/EXITINFO.BBS").c_str();
    WriteFile("EXITINFO.BBS", "");
    Session.ExitInfoLoaded = true;
    ExitInfo.User().SetName("JOHN SMITH JR");
    ExitInfo.SetTimeLimit(30);
    ExitInfo.SetStatusPage(0);
    recordFile = dir + "/run.txt";
    setenv("RECORD_ARGS_OUT", recordFile.c_str(), 1);
    setenv("RECORD_ARGS_EXITINFO", (dir + "/EXITINFO.BBS").c_str(), 1);
    char buf[4096];
    before = getcwd(buf, sizeof buf) ? buf : "/";
  }
  void TearDown() override {
    unsetenv("RECORD_ARGS_OUT");
    unsetenv("RECORD_ARGS_EXITINFO");
    unsetenv("RECORD_ARGS_MINUTES");
    EXPECT_EQ(fs::current_path().string(), before);  // the directory is always restored
    fs::current_path(before);
    SessionTest::TearDown();
  }
  fakes::RecordedRun Run(const std::string& command) {
    fs::remove(recordFile);
    RunCommand(command);
    return fakes::ReadRecordedRun(recordFile);
  }
  std::string load, recordFile, before;
};

TEST_F(ProgramRunnerTest, CodesAreReplacedAndTheLineSplitAtSpaces) {
  Session.NodeNumber = 3;
  Session.ComPort = 2;
  ExitInfo.SetBaudRate(9600);
  ExitInfo.SetUserRecordNumber(-1);
  Terminal.AnsiMode = true;
  setenv("COMSPEC", "/bin/sh", 1);
  struct Case {
    const char* name;
    std::string command;
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {"interpreter", "*C /C DIR", "/bin/sh", {"/C", "DIR"}},
      {"first and last name", "  prog *F *l", "prog", {"JOHN", "SMITH JR"}},
      {"node in a name", "C:\\DOS\\EDIT.COM *n.TXT", "C:\\DOS\\EDIT.COM", {"3.TXT"}},
      {"unknown code and a star at the end", "prog *X *", "prog", {"*X", "*"}},
      {"numbers", "prog *B *T *R *G *P", "prog", {"0", "30", "-1", "1", "2"}},
      {"codes for nothing", "prog a*A*D*!*0*1*M*H*#b", "prog", {"ab"}},
      {"no arguments", "prog", "prog", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramCall call = SplitCommandLine(ExpandCommandCodes(c.command));
    EXPECT_EQ(call.program, c.program);
    EXPECT_EQ(call.args, c.args);
  }
  Session.LocalMode = false;
  EXPECT_EQ(ExpandCommandCodes("*B").line, "9600");
  ExitInfo.User().SetName("ALICE");
  EXPECT_EQ(ExpandCommandCodes("*F/*L").line, "ALICE/ALICE");
  CommandLine flags = ExpandCommandCodes("x *h *#");
  EXPECT_TRUE(flags.keepPort);
  EXPECT_FALSE(flags.keepChat);
  unsetenv("COMSPEC");
}

TEST_F(ProgramRunnerTest, CallerNameCannotChangeTheCommand) {
  ExitInfo.User().SetName("J`id`;x -rf $HOME|a>b\x1b/../..\\etc");
  fakes::RecordedRun run = Run("record *F *L end");
  ASSERT_TRUE(run.found);
  // The first name is up to the first space; the rest is one argument, with
  // every shell-special character, control byte and separator gone.
  EXPECT_EQ(run.args, (std::vector<std::string>{"Jidx", "-rf HOMEab....etc", "end"}));
  ExitInfo.User().SetName("record x");
  EXPECT_EQ(SplitCommandLine(ExpandCommandCodes("*F arg")).program, "");  // never the program
}

TEST_F(ProgramRunnerTest, ProgramRunsInLoadDirWithDropFileWrittenAndReadBack) {
  Remote();
  Session.ComPort = 1;
  ExitInfo.SetWantsChat(true);
  setenv("RECORD_ARGS_MINUTES", "20", 1);
  fakes::RecordedRun run = Run("record one  two");
  ASSERT_TRUE(run.found);
  EXPECT_EQ(run.cwd, fs::canonical(load).string());
  EXPECT_EQ(run.args, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ExitInfo.TimeLimit(), 20);  // the program's change took effect
  EXPECT_TRUE(ExitInfo.WantsChat());    // kept without *#
  EXPECT_EQ(link.deinits, 1);           // the link was released and opened again
  EXPECT_EQ(link.inits, 1);
  EXPECT_FALSE(SessionClock.TimeFrozen);

  unsetenv("RECORD_ARGS_MINUTES");
  Run("record *H *#");
  EXPECT_EQ(link.deinits, 1);  // *H keeps the link during the run
  EXPECT_EQ(link.inits, 2);
  EXPECT_FALSE(ExitInfo.WantsChat());
}

TEST_F(ProgramRunnerTest, RunCostsNoTimeAndNoInactivity) {
  Remote();
  Session.ComPort = 1;
  CountTicks();
  // Ten minutes pass as far as the clock can tell while the program runs.
  clock.Advance(10 * 1092);
  KeyInput.InactivitySince = static_cast<std::uint16_t>(SessionClock.CountedTicks - 3 * 1092);
  SessionClock.TimeFrozen = true;  // the frozen state before the call comes back
  Run("record");
  EXPECT_TRUE(SessionClock.TimeFrozen);
  SessionClock.TimeFrozen = false;
  EXPECT_EQ(InactivityTicks(), 0);
  SessionTick();
  EXPECT_EQ(ExitInfo.TimeLimit(), 30);
}

TEST_F(ProgramRunnerTest, ProgramThatCannotStartReturnsAtOnce) {
  Remote();
  Session.ComPort = 1;
  for (const char* command : {"EDIT", "nowhere/prog x", "", "   "}) {
    SCOPED_TRACE(command);
    auto start = std::chrono::steady_clock::now();
    fakes::RecordedRun run = Run(command);
    EXPECT_FALSE(run.found);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  EXPECT_EQ(link.inits, 4);  // the session was taken back each time
}

TEST_F(ProgramRunnerTest, CommandMacroRunsWithTheScreenSavedAndRestored) {
  ConfigRa.SetAllowCommands(1);
  console::Write("kept on screen");
  std::string got;
  for (char c : std::string("\x18record *N hi|after")) got += ExpandMacroChar(c).str();
  EXPECT_EQ(got, "after");
  fakes::RecordedRun run = fakes::ReadRecordedRun(recordFile);
  ASSERT_TRUE(run.found);
  EXPECT_EQ(run.args, (std::vector<std::string>{"1", "hi"}));
  // The screen cleared for the run is back as it was.
  std::string text;
  for (int i = 0; i < 14; ++i) text += static_cast<char>(console::Cells()[2 * i]);
  EXPECT_EQ(text, "kept on screen");
}


// The board's SIGTERM while a program runs: the program is ended, the take-
// back runs and the session ends with the signal's log line; the drop file
// image is the one from before the run (the program did not finish) with the
// status page that showed.
TEST_F(ProgramRunnerTest, ASignalWhileAProgramRunsEndsItAndTheSession) {
  Remote();
  Session.ComPort = 1;
  ExitInfo.SetStatusPage(3);
  fs::create_symlink("/bin/sleep", load + "/sleep");
  struct sigaction saved[3];
  const int sigs[] = {SIGHUP, SIGTERM, SIGINT};
  for (int i = 0; i < 3; ++i) sigaction(sigs[i], nullptr, &saved[i]);
  InstallKitSignals();
  pid_t board = fork();
  if (board == 0) {
    usleep(300000);
    kill(getppid(), SIGTERM);
    _exit(0);
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(RunCommand("sleep 30"), ProgramHalt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  waitpid(board, nullptr, 0);
  for (int i = 0; i < 3; ++i) sigaction(sigs[i], &saved[i], nullptr);
  EXPECT_NE(ReadFile("ra.log").find("Terminated by signal SIGTERM."), std::string::npos) << ReadFile("ra.log");
  EXPECT_EQ(ExitInfo.StatusPage(), 3);
  EXPECT_EQ(ExitInfo.TimeLimit(), 30);
  EXPECT_EQ(link.inits, 1);  // taken back before the end
}

}  // namespace
