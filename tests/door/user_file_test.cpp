// USERS.BBS: counting its records and loading pages into the buffer.
#include <filesystem>

#include "tests/door/door_fixture.h"

namespace door_test {
namespace {

using UserFileTest = DoorTest;

TEST_F(UserFileTest, PagesOfElevenAndPartialRecords) {
  struct Case {
    const char* name;
    int users;
    std::size_t tail;  // bytes of a partial record after the users
    std::int32_t pages;
  };
  const Case cases[] = {
      {"empty file", 0, 0, 0}, {"one page", 11, 0, 1}, {"one more", 12, 0, 2},
      {"partial record only", 0, 500, 0}, {"partial record after 11", 11, 1015, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUserList();
    // A partial record whose name would show if it were read as a record.
    std::string tail(c.tail, '\0');
    if (c.tail > 5) tail.replace(0, 6, "\x05GHOST");
    WriteUsers(Numbered(c.users), tail);
    DoorConfig.BbsPath = dir.c_str();
    OpenUserFile();
    EXPECT_EQ(UserList.RecordCount, c.users);
    EXPECT_EQ(UserList.PageCount, c.pages);
    // The last page: its users, then empty slots, never the partial record.
    std::int32_t page = std::max(c.pages, 1);
    LoadPage(11 * page - 11, 11 * page - 1);
    int onPage = c.users - 11 * (page - 1);
    for (int s = 1; s <= kPageSlots; ++s) {
      SCOPED_TRACE(s);
      if (s <= onPage)
        EXPECT_EQ(Slot(s).Name().str(), "User " + std::to_string(11 * (page - 1) + s));
      else
        EXPECT_TRUE(SlotEmpty(s));
    }
  }
}

TEST_F(UserFileTest, LoadPageEmptiesScratchRecordsFirst) {
  WriteUsers(Numbered(12));
  DoorConfig.BbsPath = dir.c_str();
  OpenUserFile();
  LoadPage(0, 10);  // a full buffer, as the search leaves it
  LoadPage(11, 21);
  EXPECT_EQ(Slot(1).Name().str(), "User 12");
  for (int s = 2; s <= kPageSlots; ++s) EXPECT_TRUE(SlotEmpty(s)) << s;
  ClearPage();
  EXPECT_TRUE(SlotEmpty(1));
}

TEST_F(UserFileTest, MoreThan32767Users) {
  // 40000 records, mostly zeros (a sparse file); the last one has a name.
  const std::int64_t n = 40000;
  WriteFile("USERS.BBS", "");
  std::filesystem::resize_file(dir + "/USERS.BBS", static_cast<std::uintmax_t>(n * 1016));
  {
    std::fstream f(dir + "/USERS.BBS", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((n - 1) * 1016);
    f.write("\x04LAST", 5);
  }
  DoorConfig.BbsPath = dir.c_str();
  OpenUserFile();
  EXPECT_EQ(UserList.RecordCount, 40000);
  EXPECT_EQ(UserList.PageCount, 3637);
  UserList.CurrentPage = UserList.PageCount;
  LoadPage(11 * UserList.CurrentPage - 11, 11 * UserList.CurrentPage - 1);
  EXPECT_EQ(Slot(4).Name().str(), "LAST");  // record 39999 = 11 * 3636 + 3
  EXPECT_TRUE(SlotEmpty(5));
}

// Another board's base pages as USERS.BBS does: its records in the page
// buffer in the same layout, eleven to a page, the last page short.
TEST_F(UserFileTest, AnotherBoardsBasePagesLikeUsersBbs) {
  std::string table = "handle\tname\tlocation\n";
  for (int i = 1; i <= 25; ++i) table += "H" + std::to_string(i) + "\tUser " + std::to_string(i) + "\tTown\n";
  WriteFile("users.tsv", table);
  DoorConfig.BbsPath = (dir + "/users.tsv").c_str();
  OpenUserFile();
  // Counted by a pass over the table, when the door asks: the first page
  // reads before that.
  EXPECT_TRUE(UserList.CountPending);
  LoadPage(0, 10);
  EXPECT_EQ(Slot(11).Name().str(), "User 11");
  CountUsers();
  EXPECT_FALSE(UserList.CountPending);
  EXPECT_EQ(UserList.RecordCount, 25);
  EXPECT_EQ(UserList.PageCount, 3);
  LoadPage(0, 10);  // a full buffer first, as the search leaves it
  LoadPage(22, 32);
  EXPECT_EQ(Slot(1).Name().str(), "User 23");
  EXPECT_EQ(Slot(3).Handle().str(), "H25");
  for (int s = 4; s <= kPageSlots; ++s) EXPECT_TRUE(SlotEmpty(s)) << s;
  EXPECT_TRUE(ReadRecord(24, 5));
  EXPECT_EQ(Slot(5).Name().str(), "User 25");
  EXPECT_FALSE(ReadRecord(25, 5));
  CloseUserFile();
  EXPECT_EQ(UserSource.format, nullptr);
}

}  // namespace
}  // namespace door_test
