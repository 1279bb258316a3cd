// The search and VIEW NFO on every kind of user base: the boards' fixture
// bases, larger ones made of many copies of their records (deleted and
// inactive users among the listed ones all through the file), and a base
// the board changes between two searches. What they find is what the
// list's pages, read whole, hold: the rows the search draws are the pages'
// rows of the users whose name (or handle) holds the text, in the board's
// order, and VIEW NFO shows the whole record of the first user of the name.
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "door/user_info.h"
#include "tests/door/door_fixture.h"
#include "tests/support/user_bases.h"
#include "util/text.h"

namespace door_test {
namespace {

using screen::RowText;

const std::string kPressEnter = "-= sMACK eNTER =-";
const std::string kBlankRow(56, ' ');

// A user of the list as its page shows it.
struct Listed {
  std::string row;  // row text from column 5, 56 characters
  UserRecord record;
};

// What the search must draw for text: the pages' rows of the users whose
// name (handle) holds it.
std::vector<std::string> Matching(const std::vector<Listed>& list, const std::string& text, bool handles) {
  std::vector<std::string> out;
  for (const Listed& l : list) {
    const ConstUserView u = l.record.View();
    if (MatchText(text, handles ? u.Handle().view() : u.Name().view())) out.push_back(l.row);
  }
  return out;
}

// What VIEW NFO must show for text: the first user whose whole name or
// handle it is.
std::optional<UserRecord> Named(const std::vector<Listed>& list, const std::string& text) {
  const String wanted = UpperStr(text);
  for (const Listed& l : list)
    if (UpperEquals(l.record.View().Name().view(), wanted.view()) ||
        UpperEquals(l.record.View().Handle().view(), wanted.view()))
      return l.record;
  return std::nullopt;
}

// The texts searched for: most users, some, accented letters in either
// case, a part of a name with a mark in it, what a character CP437 lacks
// becomes, none.
const char* const kTexts[] = {"o", "an", "M\x81LLER", "\x8e", "ze", "o'b", "?", "Zebra"};

class EveryBaseTest : public DoorTest {
 protected:
  // The door on the base at path, handles shown or not, its first page out
  // and its users counted.
  void Use(const std::string& path, bool handles) {
    ResetUserList();
    WriteFile("VOK_USER.CFG", path + "\r\n100\r\n" + (handles ? "Y" : "N") + "\r\n7\r\n<hidden>\r\n0\r\n");
    ShowFirstPage();
    CountUsers();
    if (UserList.PageCount == 0) UserList.PageCount = 1;
  }

  // Every user of the list, page by page, as the list reads and draws them.
  std::vector<Listed> Pages() {
    std::vector<Listed> out;
    for (std::int32_t p = 1; p <= UserList.PageCount; ++p) {
      UserList.CurrentPage = p;
      LoadPage(kPageSlots * (p - 1), kPageSlots * p - 1);
      std::vector<UserRecord> records;
      for (int n = 1; n <= kPageSlots && !SlotEmpty(n); ++n) {
        UserRecord r;
        std::copy_n(Slot(n).Data(), kUserRecordSize, r.bytes.data());
        records.push_back(r);
      }
      DrawPage();
      ClearPage();
      for (std::size_t i = 0; i < records.size(); ++i)
        out.push_back({RowText(9 + static_cast<int>(i), 5, 60), records[i]});
    }
    UserList.CurrentPage = 1;
    return out;
  }

  // Runs the search for text; the rows it drew, screen after screen (Enter
  // at each prompt). Empty when it showed [NOT FOUND].
  std::vector<std::string> Searched(const std::string& text) {
    auto rows = std::make_shared<std::vector<std::string>>();
    Answer([rows] {
      for (int y = 9; y <= 19; ++y)
        if (RowText(y, 5, 60) != kBlankRow) rows->push_back(RowText(y, 5, 60));
    });
    Search.SearchText = text;
    SearchList();
    keyboard.checks.clear();
    if (rows->empty()) {
      EXPECT_EQ(RowText(21, 34, 44), "[NOT FOUND]");
    }
    return *rows;
  }

  // Runs VIEW NFO for text; the record it showed, or nothing.
  std::optional<UserRecord> Viewed(const std::string& text) {
    auto shown = std::make_shared<std::optional<UserRecord>>();
    Answer([shown] {
      UserRecord r;
      std::copy_n(Slot(UserInfo.MatchSlot).Data(), kUserRecordSize, r.bytes.data());
      *shown = r;
    });
    ResetUserInfo();
    Search.SearchText = text;
    ShowUserInfo();
    keyboard.checks.clear();
    if (shown->has_value()) {
      EXPECT_EQ(UserInfo.FindStatus, kFindMatched);
    } else {
      EXPECT_EQ(RowText(21, 34, 44), "[NOT FOUND]");
    }
    return *shown;
  }

  // Checks every text's search and VIEW NFO of every listed user's name and
  // handle, and of the names the board does not list, against the pages.
  void CheckAgainstPages(const std::vector<std::string>& unlisted, bool handles) {
    const std::vector<Listed> list = Pages();
    ASSERT_FALSE(list.empty());
    for (const char* text : kTexts) {
      SCOPED_TRACE(std::string("search ") + text);
      EXPECT_EQ(Searched(text), Matching(list, text, handles));
    }
    std::set<std::string> names(unlisted.begin(), unlisted.end());
    for (const Listed& l : list) {
      names.insert(l.record.View().Name().str());
      names.insert(l.record.View().Handle().str());
    }
    for (const std::string& name : names) {
      if (name.empty()) continue;
      SCOPED_TRACE("VIEW NFO " + name);
      const std::optional<UserRecord> shown = Viewed(name), want = Named(list, name);
      ASSERT_EQ(shown.has_value(), want.has_value());
      if (want) {
        EXPECT_EQ(shown->bytes, want->bytes);
      }
    }
  }

 private:
  // At every wait: at a press-enter prompt, note() and Enter.
  void Answer(std::function<void()> note) {
    keyboard.checks.clear();
    keyboard.idlePolls = 0;  // output polls the keys too: each run is a run of its own
    hook = std::make_shared<std::function<void()>>();
    std::function<void()>* self = hook.get();
    *self = [this, self, note] {
      if (RowText(21, 33, 49) == kPressEnter) {
        note();
        keyboard.Type("\r");
      }
      keyboard.checks.push_back(*self);
    };
    keyboard.checks.push_back(*self);
  }
  std::shared_ptr<std::function<void()>> hook;
};

// The names of the users of the fixture the board does not list.
std::vector<std::string> UnlistedNames(const user_bases::Base& b) {
  std::vector<std::string> out;
  for (const user_bases::Row& r : user_bases::ReadTsv(user_bases::FixtureDir() + "/expected/" + b.tsv))
    if (b.unlisted.count(r.at("state"))) {
      out.push_back(Utf8ToCp437(r.at("real_name")));
      out.push_back(Utf8ToCp437(r.at("alias")));
    }
  return out;
}

// A base's file split into its records (or, for a table, its header and
// its rows with their line ends).
struct Records {
  std::string head;
  std::vector<std::string> each;
  std::string Joined() const {
    std::string s = head;
    for (const std::string& r : each) s += r;
    return s;
  }
};

std::size_t RecordSize(const std::string& file) {
  if (file.ends_with("user.tab")) return 1000;
  if (file.ends_with("user.dat")) return 834;
  if (file.ends_with("users.dat")) return 1536;
  return 0;  // a table's rows
}

Records Split(const std::string& file, const std::string& bytes) {
  Records r;
  const std::size_t size = RecordSize(file);
  if (size > 0) {
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) r.each.push_back(bytes.substr(at, size));
    return r;
  }
  std::size_t at = bytes.find('\n') + 1;
  r.head = bytes.substr(0, at);
  for (std::size_t lf; (lf = bytes.find('\n', at)) != std::string::npos; at = lf + 1)
    r.each.push_back(bytes.substr(at, lf - at + 1));
  return r;
}

const user_bases::Base* BaseNamed(const std::string& name) {
  for (const user_bases::Base& b : user_bases::Bases())
    if (b.name == name) return &b;
  return nullptr;
}

TEST_F(EveryBaseTest, TheFixtureBasesFindWhatTheirPagesHold) {
  for (const user_bases::Base& b : user_bases::Bases()) {
    for (const bool handles : {false, true}) {
      SCOPED_TRACE(std::string(b.name) + (handles ? ", handles" : ", names"));
      const std::string path = user_bases::CopyBase(b, dir);
      Use(path, handles);
      CheckAgainstPages(UnlistedNames(b), handles);
      ResetUserList();
    }
  }
}

// Forty copies of each fixture's records, its deleted and inactive ones
// among them; and USERS.BBS of the records a page of those reads.
TEST_F(EveryBaseTest, LargerBasesOfManyCopiesFindWhatTheirPagesHold) {
  std::vector<UserRecord> records;
  for (const user_bases::Base& b : user_bases::Bases()) {
    if (RecordSize(b.file) == 0 && !b.table) continue;
    SCOPED_TRACE(b.name);
    const std::string path = user_bases::CopyBase(b, dir);
    const Records one = Split(path, fixture::ReadBytes(path));
    Records many{one.head, {}};
    for (int copy = 0; copy < 40; ++copy) many.each.insert(many.each.end(), one.each.begin(), one.each.end());
    fixture::WriteBytes(path, many.Joined());
    Use(path, false);
    EXPECT_EQ(UserList.RecordCount, 40 * static_cast<std::int32_t>(user_bases::ListedRows(b).size()));
    CheckAgainstPages(UnlistedNames(b), false);
    if (records.empty())
      for (const Listed& l : Pages()) records.push_back(l.record);
    ResetUserList();
  }
  SCOPED_TRACE("USERS.BBS");
  std::string bbs;
  for (const UserRecord& r : records) bbs.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  WriteFile("USERS.BBS", bbs);
  Use(dir, false);
  CheckAgainstPages({}, false);
}

// The board changes its file (in place, as it writes it) or its database
// between two searches of one session: the second search and VIEW NFO find
// what a session started afterwards lists.
TEST_F(EveryBaseTest, WhatTheBoardChangesBetweenTwoSearchesIsFound) {
  struct Kind {
    const char* base;
    int deleted;  // a record the board does not list, which the change copies over a listed one; -1 none
  } kinds[] = {{"Synchronet 3.22a user.tab", 4}, {"Synchronet 3.19b user.dat", 9}, {"Mystic 1.10 users.dat", 4},
               {"a plain table", -1}, {"ENiGMA 0.5.0 user.sqlite3", -1}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.base);
    const user_bases::Base* b = BaseNamed(k.base);
    ASSERT_NE(b, nullptr);
    const std::string path = user_bases::CopyBase(*b, dir);
    Use(path, false);
    const std::vector<std::string> before = Searched("o");
    if (std::string(k.base).starts_with("ENiGMA")) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db,
                             "INSERT INTO user(user_name) VALUES('Newcomer Ono');"
                             "DELETE FROM user_property WHERE user_id = 2; DELETE FROM user WHERE id = 2;"
                             "UPDATE user_property SET prop_value = 'Renamed Person' "
                             "WHERE user_id = 1 AND prop_name = 'real_name';",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    } else {
      const std::string bytes = fixture::ReadBytes(path);
      Records r = Split(path, bytes);
      r.each.push_back(r.each[2]);                    // a user signed up
      r.each[0] = r.each[3];                          // one changed
      if (k.deleted >= 0) r.each[1] = r.each[static_cast<std::size_t>(k.deleted)];  // one deleted
      else r.each.erase(r.each.begin() + 1);
      const std::string now = r.Joined();
      {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.write(now.data(), static_cast<std::streamsize>(now.size()));
      }
      if (now.size() < bytes.size()) std::filesystem::resize_file(path, now.size());
    }
    // The second search and VIEW NFO of the session that searched before.
    const std::vector<std::string> after = Searched("o");
    std::vector<std::optional<UserRecord>> viewed;
    const std::vector<std::string> names = {"Tom Marsh", "Kenji Tanaka", "Renamed Person", "Newcomer Ono"};
    for (const std::string& n : names) viewed.push_back(Viewed(n));
    // A session started now.
    Use(path, false);
    const std::vector<Listed> list = Pages();
    EXPECT_EQ(after, Matching(list, "o", false));
    EXPECT_NE(after, before);
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE("VIEW NFO " + names[i]);
      const std::optional<UserRecord> want = Named(list, names[i]);
      ASSERT_EQ(viewed[i].has_value(), want.has_value());
      if (want) {
        EXPECT_EQ(viewed[i]->bytes, want->bytes);
      }
    }
    ResetUserList();
  }
}

}  // namespace
}  // namespace door_test
