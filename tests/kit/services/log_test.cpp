// The log: line layouts with a fixed clock, the log file's name, appending.
#include "kit/services/log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/services/ra_config.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/session_state.h"
#include "tests/support/board_fixture.h"
#include "tests/support/fakes.h"

namespace {

using fixture::ReadBytes;

// Checks the log through real files under a test board's directory. SetUp clears the shared
// configuration, directory, session and log state, then puts a clock stopped at 7 March 1996,
// 13:45:10 in the host's place, so a written line can be compared byte for byte. The tests set
// fields of ConfigRa, RaConfig, Session and KitLog, then look at the path LogFilePath() returns
// and at what WriteLog() leaves in that file.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRaConfig();
    ResetKitDirs();
    ResetSessionState();
    ResetLog();
    clock.now.year = 1996;
    clock.now.month = 3;
    clock.now.day = 7;
    clock.now.hour = 13;
    clock.now.minute = 45;
    clock.now.second = 10;
    KitDirs.ProgramDir = (t.root + "/").c_str();
  }
  fixture::TempBoard t;
  fakes::FakeClock clock;
  // Must stay declared after clock: members are built in order and destroyed in reverse, so the
  // guard is gone before the clock it was given.
  host::ScopedHost<host::Clock> guard{clock};
};

TEST_F(LogTest, LineLayouts) {
  // The tag pads the node number to two digits but never cuts it: 1 gives RA01, 123 gives RA123.
  // Style 1 drops both date and tag and leaves two spaces before the text.
  struct Case { const char* name; int node; int style; const char* tag; const char* text; const char* line; } cases[] = {
      {"full", 1, 0, "", "Carrier lost.", "> 07-Mar 13:45:10 RA01 Carrier lost.\r\n"},
      {"node 12", 12, 0, "", "Carrier lost.", "> 07-Mar 13:45:10 RA12 Carrier lost.\r\n"},
      {"node 123", 123, 0, "", "Carrier lost.", "> 07-Mar 13:45:10 RA123 Carrier lost.\r\n"},
      {"short style", 3, 1, "", "Carrier lost.", "> 13:45:10  Carrier lost.\r\n"},
      {"CP437 for a Remote Access board", 1, 0, "", "[V\xadK]", "> 07-Mar 13:45:10 RA01 [V\xadK]\r\n"},
      // Another board's log, which no Remote Access board reads: its kind
      // for the tag, UTF-8 and LF.
      {"another board", 2, 0, "SBBS", "[V\xadK]", "> 07-Mar 13:45:10 SBBS02 [V\xc2\xa1K]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file for each case, because WriteLog appends and the check compares the whole file.
    std::string path = t.root + "/" + c.name + ".log";
    ConfigRa.SetLogFileName(path);
    ConfigRa.SetLogStyle(static_cast<std::uint8_t>(c.style));
    Session.NodeNumber = static_cast<std::uint8_t>(c.node);
    KitLog.BoardTag = c.tag;
    WriteLog(c.text);
    EXPECT_EQ(ReadBytes(path), c.line);
  }
}

TEST_F(LogTest, FileNamesNodeNumbersAndTheDefault) {
  // Unlike the tag in a line, "*N" in a file name is not padded: node 3 gives RA3.LOG. An empty
  // name falls back to DOLK.LOG in ProgramDir.
  struct Case { const char* name; std::string field; int node; std::string file; } cases[] = {
      {"*N upper", t.root + "/RA*N.LOG", 3, t.root + "/RA3.LOG"},
      {"*n lower keeps case", t.root + "/ra*n.log", 12, t.root + "/ra12.log"},
      {"no *N", t.root + "/ALL.LOG", 5, t.root + "/ALL.LOG"},
      {"empty name", "", 1, t.root + "/DOLK.LOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigRa.SetLogFileName(c.field);
    Session.NodeNumber = static_cast<std::uint8_t>(c.node);
    EXPECT_EQ(LogFilePath(), c.file);
    WriteLog("x");
    EXPECT_NE(ReadBytes(c.file).find("x\r\n"), std::string::npos);
  }
}

// The command line's log wins over CONFIG.RA's name, whatever its length
// (the configuration's field holds 60 characters), and takes "*N" too.
TEST_F(LogTest, TheCommandLinesLogWinsAndMayBeLong) {
  ConfigRa.SetLogFileName(t.root + "/RA.LOG");
  const std::string dir = t.root + "/" + std::string(70, 'd');
  std::filesystem::create_directories(dir);
  KitLog.Path = dir + "/node*N.log";
  // Set after KitLog.Path on purpose or not, the order is harmless: "*N" is replaced when the path
  // is asked for.
  Session.NodeNumber = 4;
  EXPECT_EQ(LogFilePath(), dir + "/node4.log");
  WriteLog("x");
  EXPECT_NE(ReadBytes(dir + "/node4.log").find("x\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(t.root + "/RA.LOG"), "");
  // Clears KitLog.Path but leaves ConfigRa alone, so the configured name counts again.
  ResetLog();
  EXPECT_EQ(LogFilePath(), t.root + "/RA.LOG");
}

// A relative log name in CONFIG.RA is the board's: it is taken from the
// directory CONFIG.RA was read from, not from the directory the door runs in.
TEST_F(LogTest, RelativeNameInConfigIsBesideConfig) {
  // A drive letter counts as absolute and the name comes back unchanged. In the last case
  // ConfigDir is set all the same, but is ignored while ConfigLoaded is false.
  struct Case { const char* name; bool configLoaded; std::string field, file; } cases[] = {
      {"relative", true, "elebbs.log", t.board + "/elebbs.log"},
      {"relative with a directory and *N", true, "logs/ra*n.log", t.board + "/logs/ra1.log"},
      {"absolute", true, t.root + "/RA.LOG", t.root + "/RA.LOG"},
      {"DOS drive", true, "C:\\RA\\RA.LOG", "C:\\RA\\RA.LOG"},
      {"without a CONFIG.RA read", false, "DOLK.LOG", "DOLK.LOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaConfig.ConfigLoaded = c.configLoaded;
    RaConfig.ConfigDir = (t.board + "/").c_str();
    ConfigRa.SetLogFileName(c.field);
    EXPECT_EQ(LogFilePath(), c.file);
  }
  // The last case left ConfigLoaded false; ConfigDir still holds the board's directory from the
  // loop.
  RaConfig.ConfigLoaded = true;
  ConfigRa.SetLogFileName("elebbs.log");
  WriteLog("x");
  EXPECT_NE(ReadBytes(t.board + "/elebbs.log").find("x\r\n"), std::string::npos);
}

TEST_F(LogTest, AppendsToAnExistingLogAndCreatesAMissingOne) {
  std::string path = t.root + "/RA.LOG";
  ConfigRa.SetLogFileName(path);
  WriteLog("first");
  // Replaces the 30 bytes of the first line with 12, so the next write must go to the file's
  // present end, not to a remembered position.
  fixture::WriteBytes(path, "board line\r\n");
  WriteLog("second");
  EXPECT_EQ(ReadBytes(path), "board line\r\n> 07-Mar 13:45:10 RA01 second\r\n");
}

}  // namespace
