// Node status files: UserDoes.<node> and the sysop's paging status.
#include "kit/services/node_files.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kit/session/session_fixture.h"

namespace {

class NodeFilesTest : public session_test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Session.NodeNumber = 2;
    Session.NodeKnown = true;
    ConfigRa.SetMultiNode(1);
  }
};

TEST_F(NodeFilesTest, UserDoesIsWrittenCutAndErasedOnAMultiNodeBoard) {
  SetUserDoes(std::string(80, 'x'));
  EXPECT_EQ(ReadFile("UserDoes.2"), std::string(70, 'x') + "\r\n");
  SetUserDoes("Using a door created with DOLK v3.00");  // replaces the file
  EXPECT_EQ(ReadFile("UserDoes.2"), "Using a door created with DOLK v3.00\r\n");
  ClearUserDoes();
  EXPECT_FALSE(FileExists("UserDoes.2"));
  ClearUserDoes();  // a missing file is no error
}

TEST_F(NodeFilesTest, TheNodeFileDirectoryWinsOverTheSystemDirectory) {
  std::filesystem::create_directory(dir + "/nodes");
  ConfigRa.SetNodeFileDir((dir + "/nodes").c_str());  // no trailing separator
  Session.NodeNumber = 14;
  SetUserDoes("Browsing");
  EXPECT_EQ(ReadFile("nodes/UserDoes.14"), "Browsing\r\n");
  EXPECT_FALSE(FileExists("UserDoes.14"));
}

TEST_F(NodeFilesTest, ASingleNodeBoardWritesNoneButStillErases) {
  ConfigRa.SetMultiNode(0);
  SetUserDoes("Browsing");
  EXPECT_FALSE(FileExists("UserDoes.2"));
  WriteFile("UserDoes.2", "left over\r\n");
  ClearUserDoes();
  EXPECT_FALSE(FileExists("UserDoes.2"));
}

// Without the caller's UserOn.BBS record the node number is a guess: the
// file of another node must be neither written nor erased.
TEST_F(NodeFilesTest, AnUnknownNodeTouchesNoUserDoesFile) {
  Session.NodeKnown = false;
  WriteFile("UserDoes.2", "another caller\r\n");
  SetUserDoes("Browsing");
  ClearUserDoes();
  EXPECT_EQ(ReadFile("UserDoes.2"), "another caller\r\n");
}

// A session from another board's drop file has no UserDoes file and no
// paging status of Remote Access's: the node's files are left alone.
TEST_F(NodeFilesTest, AnAdaptersSessionTouchesNoNodeFile) {
  Session.AdapterSession = true;
  WriteFile("UserDoes.2", "the board's own\r\n");
  WriteFile("PageStat.RA", "3\r\n");
  SetUserDoes("Browsing");
  ClearUserDoes();
  EXPECT_EQ(ReadFile("UserDoes.2"), "the board's own\r\n");
  EXPECT_FALSE(SysopAvailable());
}

TEST_F(NodeFilesTest, PageStatGivesTheStatusAndOddValuesFollowTheHours) {
  EXPECT_EQ(ReadPageStat(), 1);  // missing
  struct Case { const char* text; int status; } cases[] = {
      {"2\r\n", 2}, {"3", 3}, {"1\r\n9\r\n", 1}, {"0\r\n", 1}, {"7\r\n", 1},
      {"258\r\n", 2}, {"off\r\n", 1}, {"", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile("PageStat.RA", c.text);
    EXPECT_EQ(ReadPageStat(), c.status);
  }
}

TEST_F(NodeFilesTest, SysopAvailableFollowsStatusAndPagingHours) {
  struct Case { const char* pageStat; const char* start; const char* end; int h, m; bool on; }
  cases[] = {
      {nullptr, "08:00", "22:00", 8, 0, false},  {nullptr, "08:00", "22:00", 22, 0, false},
      {nullptr, "08:00", "22:00", 8, 1, true},   {nullptr, "08:00", "22:00", 21, 59, true},
      {nullptr, "22:00", "06:00", 23, 30, true}, {nullptr, "22:00", "06:00", 5, 59, true},
      {nullptr, "22:00", "06:00", 12, 0, false}, {nullptr, "", "", 12, 0, true},
      {nullptr, "", "", 0, 0, true},             {"2", "00:00", "23:59", 12, 0, false},
      {"3", "08:00", "09:00", 23, 0, true},      {"9", "08:00", "22:00", 12, 0, true},
      {"9", "08:00", "22:00", 23, 0, false},
  };
  clock.now.dayOfWeek = 3;  // Wednesday
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + "-" + c.end + " at " + std::to_string(c.h) + ":" +
                 std::to_string(c.m) + " status " + (c.pageStat ? c.pageStat : "missing"));
    if (c.pageStat) WriteFile("PageStat.RA", std::string(c.pageStat) + "\r\n");
    else std::filesystem::remove(dir + "/PageStat.RA");
    ConfigRa.SetPagingStart(3, c.start);
    ConfigRa.SetPagingEnd(3, c.end);
    ConfigRa.SetPagingStart(2, "00:00");  // other days must not count
    ConfigRa.SetPagingEnd(2, "00:01");
    clock.now.hour = c.h;
    clock.now.minute = c.m;
    EXPECT_EQ(SysopAvailable(), c.on);
  }
}

}  // namespace
