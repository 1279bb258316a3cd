// Start-up from fixture boards: where the board is found, each failure and
// its message, local and remote mode, the first status page, the kit's
// directories and the caller's UserOn.BBS record.
#include "kit/session/door_start.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/services/log.h"

#include "tests/kit/session/start_fixture.h"

namespace {

using startfix::StartTest;

TEST_F(StartTest, FailuresShowTheirMessageAndEndWithCodeZero) {
  struct Case { const char* name; std::string description; void (*prepare)(fixture::TempBoard&); std::string screen; bool active; };
  Case cases[] = {
      {"no board", "config.place=board\n", nullptr, " \xfe No BBS system detected, halting !", false},
      {"version 0x1FF", "config.place=node\nconfig.version=0x1FF\n", nullptr,
       " \xfe Incompatible Remote Access version", false},
      {"config unreadable", "config.place=board\n",
       [](fixture::TempBoard& b) { std::filesystem::create_directory(b.node + "/Config.RA"); },
       "\xfe Error opening CONFIG.RA!| \xfe No BBS system detected, halting !", false},
      {"no exitinfo", "config.place=node\n",
       [](fixture::TempBoard& b) { std::filesystem::remove(b.node + "/EXITINFO.BBS"); },
       "\xfe Error opening EXITINFO.BBS! (READ)", true},
      // A remote session whose EXITINFO.BBS has no caller's name: no link can
      // be opened for nobody, and the end is no lost carrier.
      {"no caller's name",
       "config.place=node\nexitinfo.baud=2400\nuser.name=\nlanguage.1.name=English\nlanguage.1.file=ENGLISH.RAL\n", nullptr,
       " \xfe EXITINFO.BBS names no caller, halting !", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_EQ(t.Make(c.description), 0);
    if (c.prepare) c.prepare(t);
    EXPECT_EQ(Run(StartOnly), 0);
    EXPECT_EQ(Screen(), c.screen);
    EXPECT_EQ(Session.KitActive, c.active);
    EXPECT_EQ(link.inits, 0);
    EXPECT_EQ(Log().find("Carrier lost."), std::string::npos) << Log();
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgramDirFromArgv0(c.argv0, t.node + "/", c.path), c.dir);
  }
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

}  // namespace
