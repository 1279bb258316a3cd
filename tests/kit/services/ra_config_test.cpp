// Reading CONFIG.RA and MODEM.RA: the real board's files, where they are
// looked for, the version test and read errors.
#include "kit/services/ra_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "kit/core/kit_dirs.h"
#include "tests/support/board_fixture.h"
#include "tests/support/faulty_files.h"
#include "tests/support/program_end.h"

namespace {

using fixture::ReadBytes;
using fixture::WriteBytes;

// Checks how LoadRaConfig() finds and reads CONFIG.RA and MODEM.RA, and what it leaves in the
// globals RaConfig, ConfigRa, ModemRa and KitDirs. The fixture points StartDir at the board's node
// directory, clears the RA variable and catches std::cout, so each test chooses where files lie
// and can compare messages exactly. ResetRaConfig() comes before every further load in a test that
// expects fresh values.
const std::string kRealBoard = fixture::DataDir() + "/real-board";

class RaConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRaConfig();
    ResetKitDirs();
    KitDirs.StartDir = (t.node + "/").c_str();
    unsetenv("RA");
    saved = std::cout.rdbuf(out.rdbuf());
  }
  void TearDown() override {
    // std::cout must get its own buffer back before out is destroyed, or later output would go
    // through a dangling pointer.
    std::cout.rdbuf(saved);
    unsetenv("RA");
  }
  fixture::TempBoard t;
  std::ostringstream out;
  std::streambuf* saved = nullptr;
};

TEST_F(RaConfigTest, RealBoardFilesLoadWithLowerCaseNamesAndALongModemFile) {
  std::string config = ReadBytes(kRealBoard + "/config.ra");
  std::string modem = ReadBytes(kRealBoard + "/modem.ra");
  // The file must be longer than the 1159 bytes compared below, here by 128, or the case of an
  // overlong file would not be tested.
  ASSERT_EQ(modem.size(), 1287u);
  WriteBytes(t.node + "/config.ra", config);
  WriteBytes(t.node + "/modem.ra", modem);
  ModemRa.bytes.fill(0xEE);  // shows that the read stops at 1159 bytes
  ASSERT_TRUE(LoadRaConfig());
  EXPECT_TRUE(RaConfig.ConfigLoaded);
  EXPECT_EQ(RaConfig.BbsDir, "/srv/bbs/");
  EXPECT_EQ(ConfigRa.LogFileName(), "elebbs.log");
  EXPECT_EQ(ConfigRa.TextDir(), "/ele/txtfiles/");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ModemRa.bytes.data()), 1159), modem.substr(0, 1159));
  EXPECT_EQ(ModemRa.ConnectSuffix(), "ARQ");
  // A single-node board keeps EXITINFO.BBS in its system directory.
  EXPECT_EQ(KitDirs.ExitInfoPath, "/srv/bbs/EXITINFO.BBS");
  EXPECT_EQ(out.str(), "");
}

TEST_F(RaConfigTest, StartDirectoryFirstThenTheRaDirectory) {
  ASSERT_EQ(t.Make("config.multinode=1\nmodem.suffix=BOARD\n"), 0);
  setenv("RA", t.board.c_str(), 1);
  // The start directory holds no CONFIG.RA yet, so the search goes on to the directory in RA.
  ASSERT_TRUE(LoadRaConfig());
  EXPECT_EQ(RaConfig.BbsDir, t.board + "/");
  EXPECT_EQ(ModemRa.ConnectSuffix(), "BOARD");
  EXPECT_EQ(KitDirs.ExitInfoPath, "");  // multi-node: DoorStart's StartDir path stays

  // A CONFIG.RA in the start directory wins; BbsDir still comes from its
  // system directory field, not from RA.
  ConfigRaImage local;
  local.SetVersion(0x200);
  local.SetMultiNode(1);
  // Given without a trailing separator; the load adds it for BbsDir.
  local.SetSystemDir("/elsewhere");
  WriteBytes(t.node + "/CONFIG.RA", std::string(local.bytes.begin(), local.bytes.end()));
  ResetRaConfig();
  // A missing MODEM.RA is reported but does not fail the load.
  ASSERT_TRUE(LoadRaConfig());
  EXPECT_EQ(RaConfig.BbsDir, "/elsewhere/");
  EXPECT_EQ(ModemRa.ConnectSuffix(), "");  // /elsewhere has no MODEM.RA
  EXPECT_EQ(out.str(), "\xfe Error opening MODEM.RA\r\n");
}

TEST_F(RaConfigTest, VersionBelow0x200IsRejectedWithoutReadingModemRa) {
  // The version 0 case follows two that loaded suffix X, so its empty suffix also depends on the
  // reset in the loop.
  struct Case { unsigned version; bool ok; } cases[] = {{0x1FF, false}, {0x200, true}, {0x250, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    fixture::TempBoard b;
    ASSERT_EQ(b.Make("config.version=" + std::to_string(c.version) + "\nconfig.place=node\nmodem.suffix=X\n"), 0);
    ResetRaConfig();
    KitDirs.StartDir = (b.node + "/").c_str();
    EXPECT_EQ(LoadRaConfig(), c.ok);
    // True for rejected versions as well: the flag tells that the file was read, not that its
    // version was accepted.
    EXPECT_TRUE(RaConfig.ConfigLoaded);
    EXPECT_EQ(ModemRa.ConnectSuffix(), c.ok ? "X" : "");
  }
}

TEST_F(RaConfigTest, MissingConfigSaysSoAndAReadErrorIsARunTimeError) {
  EXPECT_FALSE(LoadRaConfig());
  EXPECT_FALSE(RaConfig.ConfigLoaded);
  EXPECT_EQ(RaConfig.BbsDir, "");
  EXPECT_EQ(out.str(), "\xfe Error opening CONFIG.RA!\r\n");

  ASSERT_EQ(t.Make("config.place=node\n"), 0);
  fakes::FaultyFiles files;
  // The file opens and its first read fails. That ends the program, whereas the missing file above
  // only made the load return false.
  files.failReadAt = 1;
  host::ScopedHost<host::Files> guard(files);
  const program_end::Ending end = program_end::Of([] { LoadRaConfig(); });
  EXPECT_EQ(end, program_end::RunTimeError(100));
  EXPECT_NE(end.address, 0u);
}

}  // namespace
