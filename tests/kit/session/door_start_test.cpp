// Start-up from fixture boards: where the board is found, each failure and
// its message, local and remote mode, the first status page, the kit's
// directories and the caller's UserOn.BBS record.
#include "kit/session/door_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "kit/services/log.h"
#include "kit/session/start_failure.h"
#include "util/cp437.h"
#include "util/text.h"

#include "tests/kit/session/start_fixture.h"

namespace {

using startfix::StartTest;

// Each failure: the board's line and, below it, what was looked for and
// where; the same as UTF-8 on the error stream (no local terminal shows them
// in a test); one log line, in the board's log once CONFIG.RA is read, else
// in DOLK.LOG beside the program.
TEST_F(StartTest, FailuresShowTheirMessageAndEndWithCodeZero) {
  const std::string noBbs = " \xfe No BBS system detected, halting !";
  struct Case {
    const char* name;
    std::string description;
    void (*prepare)(fixture::TempBoard&);
    const char* ra;       // RA below the temporary root, nullptr for unset
    std::string earlier;  // a line shown before the failure's own
    std::string text, detail;  // "@" stands for the node directory, "^" for the root
    bool active;
    bool boardLog;
  };
  Case cases[] = {
      {"no board, RA unset", "config.place=board\n", nullptr, nullptr, "", noBbs,
       "   No CONFIG.RA in @/ (the current directory), and RA is not set.", false, false},
      {"RA names a directory that does not exist", "config.place=board\n", nullptr, "/nowhere", "", noBbs,
       "   No CONFIG.RA in @/ (the current directory) nor in ^/nowhere/ (RA), which does not exist.", false, false},
      {"RA names a directory without CONFIG.RA", "config.place=board\n", nullptr, "/doors", "", noBbs,
       "   No CONFIG.RA in @/ (the current directory) nor in ^/doors/ (RA).", false, false},
      {"version 0x1FF", "config.place=node\nconfig.version=0x1FF\n", nullptr, nullptr, "",
       " \xfe Incompatible Remote Access version",
       "   CONFIG.RA in @/ is of version 0x01FF; 0x0200 or later is needed.", false, false},
      {"config unreadable", "config.place=board\n",
       [](fixture::TempBoard& b) { std::filesystem::create_directory(b.node + "/Config.RA"); }, nullptr,
       "\xfe Error opening CONFIG.RA!", noBbs, "   CONFIG.RA in @/ could not be opened for reading.", false, false},
      {"no exitinfo", "config.place=node\n",
       [](fixture::TempBoard& b) { std::filesystem::remove(b.node + "/EXITINFO.BBS"); }, nullptr, "",
       "\xfe Error opening EXITINFO.BBS! (READ)",
       "   @/EXITINFO.BBS: file not found. The board writes it before it starts the door.", true, true},
  };
  auto fill = [&](std::string s) {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, t.node);
    for (std::size_t at; (at = s.find('^')) != std::string::npos;) s.replace(at, 1, t.root);
    return s;
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_EQ(t.Make(c.description), 0);
    std::filesystem::create_directories(t.root + "/doors");
    std::filesystem::remove(t.root + "/doors/DOLK.LOG");
    if (c.prepare) c.prepare(t);
    if (c.ra) setenv("RA", (t.root + c.ra).c_str(), 1);
    std::ostringstream err;
    StartFailure.ErrorStream = &err;
    const std::string boardLogBefore = Log();
    EXPECT_EQ(Run(StartOnly), 0);
    StartFailure.ErrorStream = nullptr;
    const std::string detail = fill(c.detail);
    // The detail is broken at spaces to fit the screen's rows.
    std::string screen = Screen();
    std::replace(screen.begin(), screen.end(), '|', ' ');
    EXPECT_EQ(screen, (c.earlier.empty() ? "" : c.earlier + " ") + c.text + " " + detail);
    for (int y = 1; y <= kScreenRows; ++y) EXPECT_LT(screen::RowText(y).find_last_not_of(' ') + 1, 80u);
    EXPECT_EQ(Session.KitActive, c.active);
    EXPECT_EQ(link.inits, 0);
    EXPECT_EQ(err.str(), Cp437TextToUtf8(c.text) + "\n" + detail + "\n");
    // One log line: the board's line and the detail, trimmed, a space between.
    const std::string line = " RA01 " + std::string(Trim(c.text).view()) + " " + std::string(Trim(detail).view()) + "\r\n";
    const std::string dolk = fixture::ReadBytes(t.root + "/doors/DOLK.LOG");
    const std::string boardLog = Log().substr(boardLogBefore.size());
    EXPECT_NE((c.boardLog ? boardLog : dolk).find(line), std::string::npos) << boardLog << dolk;
    EXPECT_EQ(c.boardLog ? dolk : boardLog, "");
    TearDown();
  }
}

// A remote session whose EXITINFO.BBS has no caller's name: no link can be
// opened for nobody, and the end is its own start-up failure, not a lost
// carrier at the first clock step.
TEST_F(StartTest, ARemoteSessionWithoutACallersNameIsAStartFailure) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=2400\nuser.name=\n"
                   "language.1.name=English\nlanguage.1.file=ENGLISH.RAL\n"), 0);
  EXPECT_EQ(Run(StartOnly), 0);
  const std::string detail = "   The caller's name in " + t.node + "/EXITINFO.BBS is empty, but the session is on a line (baud 2400).";
  std::string screen = Screen();
  std::replace(screen.begin(), screen.end(), '|', ' ');
  EXPECT_EQ(screen, " \xfe EXITINFO.BBS names no caller, halting ! " + detail);
  EXPECT_TRUE(Session.KitActive);
  EXPECT_EQ(link.inits, 0);
  EXPECT_NE(Log().find("EXITINFO.BBS names no caller, halting !"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Carrier lost."), std::string::npos) << Log();
}

// Standard error is left alone when it is the caller's link: a remote
// session whose connection is standard error itself.
TEST_F(StartTest, FailureStaysOffStandardErrorWhenThatIsTheCallersLink) {
  struct Case { const char* setting; bool toErrorStream; } cases[] = {{"fd:2", false}, {"fd:9", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    SetUp();
    ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=2400\ndorinfo.port=COM1\n"), 0);
    setenv("FOSSIL_COM1", c.setting, 1);
    link.answers = false;
    std::ostringstream err;
    StartFailure.ErrorStream = &err;
    EXPECT_EQ(Run(StartOnly), 0);
    unsetenv("FOSSIL_COM1");
    StartFailure.ErrorStream = nullptr;
    EXPECT_TRUE(Screen().ends_with(std::string("Unable to initialize fossil driver!!|   COM1: FOSSIL_COM1 is \"") +
                                   c.setting + "\", which does not open."))
        << Screen();
    EXPECT_EQ(err.str().empty(), !c.toErrorStream) << err.str();
    EXPECT_NE(Log().find("Unable to initialize fossil driver!! COM1: FOSSIL_COM1 is"), std::string::npos) << Log();
    TearDown();
  }
}

TEST_F(StartTest, FossilThatDoesNotAnswerEndsTheStart) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=2400\ndorinfo.port=COM2\n"), 0);
  link.answers = false;
  EXPECT_EQ(Run(StartOnly), 0);
  EXPECT_NE(Screen().find("Unable to initialize fossil driver!!"), std::string::npos);
  EXPECT_EQ(RemoteLink.FossilPort, 1);
}

TEST_F(StartTest, BoardFoundInTheStartDirectoryOrThroughRa) {
  ASSERT_EQ(t.Make("config.place=board\nexitinfo.baud=0\n"), 0);
  setenv("RA", t.board.c_str(), 1);
  EXPECT_EQ(Run(StartOnly), 0);
  EXPECT_TRUE(Session.KitActive);
  EXPECT_EQ(RaConfig.BbsDir, t.board + "/");
  EXPECT_EQ(KitDirs.ExitInfoPath, t.node + "/EXITINFO.BBS");
}

TEST_F(StartTest, LocalAndRemoteModes) {
  struct Case { const char* name; std::string description; bool local; int inits; int port; bool logged; };
  Case cases[] = {
      {"baud 0 is local whatever DORINFO1.DEF says", "exitinfo.baud=0\ndorinfo.port=COM3\n", true, 0, 255, false},
      {"COM3 is port 2", "exitinfo.baud=2400\ndorinfo.port=COM3\n", false, 1, 2, false},
      {"no DORINFO1.DEF: COM1", "exitinfo.baud=2400\ndorinfo.port=none\n", false, 1, 0, true},
      {"a fourth line without a port digit: COM1", "exitinfo.baud=2400\ndorinfo.port=CO\n", false, 1, 0, false},
      {"COMX names no port: COM1", "exitinfo.baud=2400\ndorinfo.port=COMX\n", false, 1, 0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    link.inits = 0;
    ASSERT_EQ(t.Make("config.place=node\n" + c.description), 0);
    EXPECT_EQ(Run(StartOnly), 0);
    EXPECT_EQ(Session.LocalMode, c.local);
    EXPECT_EQ(link.inits, c.inits);
    EXPECT_EQ(RemoteLink.FossilPort, c.port);
    EXPECT_EQ(Log().find("No DORINFO1.DEF found; using COM1.") != std::string::npos, c.logged) << Log();
    TearDown();
  }
}

TEST_F(StartTest, FirstStatusPageComesFromExitInfo) {
  struct Case { int page; int expected; int bottom; } cases[] = {{3, 3, 23}, {0, 10, 25}, {1, 1, 23}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.page);
    SetUp();
    ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=0\nexitinfo.statuspage=" + std::to_string(c.page) + "\n"), 0);
    bool active = false;
    static bool* seen;
    seen = &active;
    static int page, bottom;
    EXPECT_EQ(Run([] {
                DoorStart();
                *seen = Session.KitActive;
                page = ExitInfo.StatusPage();
                bottom = console::GetWindow().bottom;
              }),
              0);
    EXPECT_TRUE(active);
    EXPECT_EQ(page, c.expected);
    EXPECT_EQ(bottom, c.bottom);
    TearDown();
  }
}

TEST_F(StartTest, ProgramAndStartDirectories) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=0\nconfig.logname=none\n"), 0);
  EXPECT_EQ(Run(StartOnly, t.root + "/doors/list/PROG"), 0);
  EXPECT_EQ(KitDirs.ProgramDir, t.root + "/doors/list/");
  EXPECT_EQ(KitDirs.StartDir, t.node + "/");
  EXPECT_EQ(KitDirs.LoadDir, t.node);
  EXPECT_EQ(LogFilePath(), t.root + "/doors/list/DOLK.LOG");
}

// A board found through RA whose CONFIG.RA names its log without a
// directory keeps the door's lines in its own log, beside CONFIG.RA, not in
// the node directory the door runs in.
TEST_F(StartTest, RelativeLogNameIsTheBoardsLog) {
  ASSERT_EQ(t.Make("config.place=board\nexitinfo.baud=0\nconfig.logname=board.log\n"), 0);
  setenv("RA", t.board.c_str(), 1);
  EXPECT_EQ(Run([] {
              DoorStart();
              WriteLog("door line");
            }),
            0);
  const std::string log = fixture::ReadBytes(t.board + "/board.log");
  EXPECT_NE(log.find("door line\r\n"), std::string::npos);
  // No language file at all: the warning the caller saw is in the log too.
  EXPECT_NE(log.find("WARNING: Unable to open any .RAL file. Some text may be suppressed!\r\n"), std::string::npos)
      << log;
  EXPECT_FALSE(std::filesystem::exists(t.node + "/board.log"));
}

TEST(ProgramDirTest, FromThePathTheProgramWasStartedAs) {
  fixture::TempBoard t;
  std::filesystem::create_directories(t.root + "/bin");
  std::filesystem::create_directories(t.root + "/doors");
  fixture::WriteBytes(t.root + "/doors/prog", "x");
  fixture::WriteBytes(t.root + "/bin/tool", "x");
  std::filesystem::create_symlink(t.root + "/doors/prog", t.node + "/link");
  struct Case { const char* name; std::string argv0, path, dir; } cases[] = {
      {"absolute", t.root + "/doors/prog", "", t.root + "/doors/"},
      {"relative to the start directory", "../doors/prog", "", t.node + "/../doors/"},
      {"symbolic link is not resolved", t.node + "/link", "", t.node + "/"},
      {"bare name along PATH", "tool", "/nonexistent:" + t.root + "/bin", t.root + "/bin/"},
      {"bare name not found", "nothing", t.root + "/bin", ""},
      {"backslash", "C:\\DOORS\\LIST\\PROG.EXE", "", "C:\\DOORS\\LIST\\"},
      // A path with a separator never goes along PATH, even when PATH has
      // a program of that name.
      {"./ with a decoy on PATH", "./tool", t.root + "/bin", t.node + "/"},
      {"./ twice", "././tool", t.root + "/bin", t.node + "/"},
      {"a . component inside", "../doors/./prog", "", t.node + "/../doors/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgramDirFromArgv0(c.argv0, t.node + "/", c.path), c.dir);
  }
  // Where argv[0] tells nothing, the system's own path of the program.
  const std::string exe = t.root + "/real/prog";
  EXPECT_EQ(ProgramDirFromArgv0("nothing", t.node + "/", t.root + "/bin", exe), t.root + "/real/");
  EXPECT_EQ(ProgramDirFromArgv0("", t.node + "/", t.root + "/bin", exe), t.root + "/real/");
  EXPECT_EQ(ProgramDirFromArgv0("tool", t.node + "/", t.root + "/bin", exe), t.root + "/bin/");
}

TEST_F(StartTest, UserOnRecordsFindTheNodeAndIgnoreAPartialLastRecord) {
  struct Case { const char* name; const char* caller; int node; bool known; };
  Case cases[] = {
      {"last match wins", "JOHN DOE", 4, true},
      {"case-sensitive", "John Doe", 1, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_EQ(t.Make(std::string("config.place=node\nexitinfo.baud=0\nuser.name=") + c.caller +
                     "\nuseron=JOHN DOE;1\nuseron=OTHER;2\nuseron=JOHN DOE;4\n"),
              0);
    std::string on = fixture::ReadBytes(t.board + "/USERON.BBS");
    fixture::WriteBytes(t.board + "/USERON.BBS", on + std::string(100, 'Z'));  // another node mid-write
    EXPECT_EQ(Run(StartOnly), 0);
    EXPECT_TRUE(Session.KitActive);
    EXPECT_EQ(Session.NodeNumber, c.node);
    EXPECT_EQ(Session.NodeKnown, c.known);
    TearDown();
  }
}

// A board adapter installed before DoorStart is asked first. When it takes
// the session, the kit reads none of Remote Access's files (no CONFIG.RA,
// EXITINFO.BBS, DORINFO1.DEF, UserOn.BBS, LANGUAGE.RA: the built-in texts at
// once, without the warnings and their pauses) and its exit path writes and
// erases nothing of the board's.
TEST_F(StartTest, AnAdaptersSessionUsesNoneOfTheRemoteAccessFiles) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=2400\nuser.name=RA CALLER\n"), 0);
  fixture::WriteBytes(t.node + "/UserDoes.1", "the board's\r\n");
  const std::string exitInfo = fixture::ReadBytes(t.node + "/EXITINFO.BBS");
  static int asked;
  asked = 0;
  static std::uint32_t ticksBefore;
  ticksBefore = clock.ticks;
  static std::uint32_t* ticks;
  ticks = &clock.ticks;
  static std::string screen;
  EXPECT_EQ(Run([] {
              DoorStartInfo.FindAdapterSession = [] {
                ++asked;
                ExitInfo.User().SetName("Drop File Caller");
                ExitInfo.SetTimeLimit(30);
                Session.ComPort = 1;
                Session.ExitInfoLoaded = true;  // as an adapter leaves it
                return true;
              };
              DoorStart();
              screen = Screen();
              EXPECT_EQ(*ticks, ticksBefore) << "no pause for a missing language";
              EXPECT_TRUE(Session.KitActive);
              EXPECT_TRUE(Session.AdapterSession);
              EXPECT_FALSE(RaConfig.ConfigLoaded);
              EXPECT_EQ(ExitInfo.User().Name(), "Drop File Caller");
              EXPECT_EQ(Session.LocalMode, true) << "baud 0 as the adapter left it";
            }),
            0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(screen.find("RAL"), std::string::npos) << screen;
  EXPECT_EQ(fixture::ReadBytes(t.node + "/EXITINFO.BBS"), exitInfo);
  EXPECT_EQ(fixture::ReadBytes(t.node + "/UserDoes.1"), "the board's\r\n");
  EXPECT_EQ(link.inits, 0);
}

// An adapter that leaves the session to the board: the Remote Access
// start-up as ever, with the EXITINFO.BBS the adapter found named.
TEST_F(StartTest, AnAdapterMayNameTheRemoteAccessExitInfo) {
  ASSERT_EQ(t.Make("config.place=node\nexitinfo.baud=0\nuser.name=NAMED\n"), 0);
  std::filesystem::create_directories(t.root + "/elsewhere");
  std::filesystem::rename(t.node + "/EXITINFO.BBS", t.root + "/elsewhere/EXITINFO.BBS");
  static std::string named;
  named = t.root + "/elsewhere/EXITINFO.BBS";
  EXPECT_EQ(Run([] {
              DoorStartInfo.FindAdapterSession = [] {
                DoorStartInfo.RaExitInfoPath = named.c_str();
                return false;
              };
              DoorStart();
            }),
            0);
  EXPECT_TRUE(Session.KitActive);
  EXPECT_FALSE(Session.AdapterSession);
  EXPECT_TRUE(RaConfig.ConfigLoaded);
  EXPECT_EQ(KitDirs.ExitInfoPath, named);
  EXPECT_EQ(ExitInfo.User().Name(), "NAMED");
}

}  // namespace
