// The board adapters on the hosts' own user bases: every fixture base read
// through its source and compared field by field with its decoded table;
// which users are listed; where a base is found; bad files of every kind.
#include "adapters/user_source.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "kit/core/runtime.h"
#include "tests/adapters/adapter_fixture.h"
#include "tests/support/faulty_files.h"
#include "tests/support/program_end.h"

namespace adapter_test {
namespace {

using user_bases::Base;
using user_bases::Row;

// The fields of two records side by side, each on a line of its own.
void ExpectSameUser(const UserRecord& got, const UserRecord& want) {
  const ConstUserView g = got.View(), w = want.View();
  EXPECT_EQ(g.Name().str(), w.Name().str());
  EXPECT_EQ(g.Handle().str(), w.Handle().str());
  EXPECT_EQ(g.Location().str(), w.Location().str());
  EXPECT_EQ(g.VoicePhone().str(), w.VoicePhone().str());
  EXPECT_EQ(g.DataPhone().str(), w.DataPhone().str());
  EXPECT_EQ(g.Address1().str(), w.Address1().str());
  EXPECT_EQ(g.Address2().str(), w.Address2().str());
  EXPECT_EQ(g.Address3().str(), w.Address3().str());
  EXPECT_EQ(g.Sex(), w.Sex());
  EXPECT_EQ(g.BirthDate().str(), w.BirthDate().str());
  EXPECT_EQ(g.FirstCallDate().str(), w.FirstCallDate().str());
  EXPECT_EQ(g.LastCallDate().str(), w.LastCallDate().str());
  EXPECT_EQ(g.LastCallTime().str(), w.LastCallTime().str());
  EXPECT_EQ(g.TimesCalled(), w.TimesCalled());
  EXPECT_EQ(g.Security(), w.Security());
  EXPECT_EQ(g.Uploads(), w.Uploads());
  EXPECT_EQ(g.UploadsK(), w.UploadsK());
  EXPECT_EQ(g.Downloads(), w.Downloads());
  EXPECT_EQ(g.DownloadsK(), w.DownloadsK());
  // Nothing else: every other byte of the image is zero, as in the one
  // built from the table.
  EXPECT_EQ(std::memcmp(got.bytes.data(), want.bytes.data(), kUserRecordSize), 0);
}

// The plain-text passwords of a base's file, for the check that none of
// them reaches a record or the log.
std::vector<std::string> Passwords(const Base& b, const std::string& bytes) {
  std::vector<std::string> out;
  const std::string file = b.file;
  auto keep = [&](std::string p) {
    if (p.size() >= 3) out.push_back(p);
  };
  if (file.ends_with("user.tab")) {
    for (std::size_t r = 0; r + 1000 <= bytes.size(); r += 1000)
      keep(user_bases::SplitTabs(bytes.substr(r, 999))[47]);
  } else if (file.ends_with("user.dat")) {
    for (std::size_t r = 0; r + 834 <= bytes.size(); r += 834) {
      std::string p = bytes.substr(r + 610, 40);
      keep(p.substr(0, p.find_first_of(std::string("\x03\r\n", 3))));
    }
  } else if (file.ends_with("users.dat")) {
    for (std::size_t r = 0; r + 1536 <= bytes.size(); r += 1536)
      keep(bytes.substr(r + 71, std::min<std::size_t>(static_cast<unsigned char>(bytes[r + 70]), 15)));
  }
  return out;
}

TEST_F(AdapterTest, EveryFixtureBaseReadsAsItsDecodedTable) {
  for (const Base& b : user_bases::Bases()) {
    SCOPED_TRACE(b.name);
    ResetUserSource();
    const std::string path = user_bases::CopyBase(b, dir);
    ASSERT_TRUE(Open(path)) << Log();
    const std::vector<Row> listed = user_bases::ListedRows(b);
    // The deleted and inactive users are left out, and the count is theirs.
    EXPECT_EQ(UserSourceCount(), static_cast<std::int32_t>(listed.size()));
    const std::vector<UserRecord> inBlocks = ReadAll(64), oneByOne = ReadAll(1), inPages = ReadAll(11);
    ASSERT_EQ(inBlocks.size(), listed.size());
    ASSERT_EQ(oneByOne.size(), listed.size());
    ASSERT_EQ(inPages.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i) + ", the board's " + listed[i].at("rec"));
      const UserRecord want = user_bases::ExpectedRecord(b, listed[i]);
      ExpectSameUser(inBlocks[i], want);
      EXPECT_EQ(inBlocks[i].bytes, oneByOne[i].bytes);
      EXPECT_EQ(inBlocks[i].bytes, inPages[i].bytes);
    }
    // Past the last record there is nothing.
    std::vector<std::uint8_t> one(kUserRecordSize, 0xEE);
    EXPECT_EQ(ReadUserSource(UserSourceCount(), 1, one.data()), 0);
    EXPECT_EQ(ReadUserSource(-1, 1, one.data()), 0);
    // The passwords in the board's file are in no record and no log line.
    const std::string bytes = fixture::ReadBytes(path);
    for (const std::string& p : Passwords(b, bytes)) {
      SCOPED_TRACE("a password of " + std::to_string(p.size()) + " characters");
      for (const UserRecord& r : inBlocks)
        EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()).find(p), std::string::npos);
      EXPECT_EQ(Log().find(p), std::string::npos);
    }
    if (std::string(b.file).ends_with(".tab") || std::string(b.file).ends_with(".dat")) {
      EXPECT_FALSE(Passwords(b, bytes).empty()) << "the check above looked at the passwords";
    }
  }
}

// A walk by names shows each listed user by the names of the whole record,
// in order, and the record it reads of the user it stopped at is the one a
// page gives; a search's walk, which keeps no index and may test names
// before it looks whether the board lists a user, stops at the same users
// (never at a deleted or inactive one, though its test says yes to all).
// The same once the users are counted (ENiGMA's names are then walked in
// memory).
TEST_F(AdapterTest, AWalkByNamesGivesTheWholeRecordsNamesAndRecords) {
  for (const Base& b : user_bases::Bases()) {
    for (const bool numbered : {true, false}) {
      for (const bool counted : {false, true}) {
        SCOPED_TRACE(std::string(b.name) + (numbered ? ", numbered" : ", a search's walk") +
                     (counted ? ", counted first" : ""));
        ResetUserSource();
        ASSERT_TRUE(Open(user_bases::CopyBase(b, dir))) << Log();
        if (counted) UserSourceCount();
        const std::vector<UserRecord> whole = ReadAll(64);
        const std::vector<Walked> walked = WalkAll(numbered);
        ASSERT_EQ(walked.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
          SCOPED_TRACE("record " + std::to_string(i));
          if (numbered) {
            EXPECT_EQ(walked[i].index, static_cast<std::int32_t>(i));
          }
          EXPECT_EQ(walked[i].name, whole[i].View().Name().str());
          EXPECT_EQ(walked[i].handle, whole[i].View().Handle().str());
          EXPECT_EQ(walked[i].whole.bytes, whole[i].bytes);
        }
      }
    }
  }
}

TEST_F(AdapterTest, TheBoardsOwnChoiceOfUsersIsListed) {
  struct Case {
    const char* base;
    std::vector<std::string> names;
  } cases[] = {
      {"Synchronet 3.22a user.tab",
       {"Tom Marsh", "J\x81rgen M\x81ller", "Fran\x87oise G\x83tineau", "Jos\x82 Pe\xa4" "a", "\x8f" "sa \x8engstr\x94m",
        "Kenji Tanaka", "Maximilian Bartholomew Ze", "Zo\x89 O'Brien"}},
      {"Synchronet 3.19b user.dat",
       {"Tom Marsh", "J\x81rgen M\x81ller", "Fran\x87oise G\x83tineau", "Jos\x82 Pe\xa4" "a", "\x8f" "sa \x8engstr\x94m",
        "Kenji Tanaka", "Maximilian Bartholomew Ze", "Zo\x89 O'Brien"}},
      {"Mystic 1.10 users.dat",
       {"Tom Marsh", "J\x81rgen M\x81ller", "Fran\x87oise G\x83tineau", "Jos\x82 Pe\xa4" "a", "\x8f" "sa \x8engstr\x94m",
        "Kenji Tanaka", "Casper Locked", "Maximilian Bartholomew Zebedee", "Zo\x89 O'Brien"}},
      // Every row, the disabled and locked accounts too; the user without a
      // real name by the user name; characters CP437 lacks as "?".
      {"ENiGMA 0.5.0 user.sqlite3",
       {"Tom Marsh", "J\x81rgen M\x81ller", "Fran\x87oise G\x83tineau", "Jos\x82 Pe\xa4" "a", "\x8f" "sa \x8engstr\x94m",
        "Kenji", "Casper Disabled", "Maximilian Bartholomew Zebedee J", "Zo\x89 O'Brien", "\xea" "mega Unicode-Only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    ResetUserSource();
    const Base* b = nullptr;
    for (const Base& x : user_bases::Bases())
      if (std::string(x.name) == c.base) b = &x;
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(Open(user_bases::CopyBase(*b, dir)));
    EXPECT_EQ(Names(ReadAll()), c.names);
  }
  // Tokyo is not in code page 437.
  EXPECT_EQ(ReadAll().back().View().Location().str(), "??, JP");
}

TEST_F(AdapterTest, WhereTheBaseIsFound) {
  // A board directory with files (empty ones do) in the places given.
  auto make = [&](const std::string& name, std::vector<std::string> files) {
    const std::string root = dir + "/" + name;
    fs::create_directories(root);
    for (const std::string& f : files) {
      fs::create_directories(fs::path(root + "/" + f).parent_path());
      fixture::WriteBytes(root + "/" + f, "");
    }
    return root;
  };
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string location;  // below the board directory; "." for the directory itself
    const char* named;     // the seventh line; "": none
    const char* kind;
    std::string path;      // below the board directory, or as given with "="
  } cases[] = {
      {"RA directory", {"USERS.BBS"}, ".", "", "RA", "/USERS.BBS"},
      {"USERS.BBS wins over the others", {"USERS.BBS", "user.tab", "users.dat"}, ".", "", "RA", "/USERS.BBS"},
      {"nothing there: USERS.BBS as always", {}, ".", "", "RA", "/USERS.BBS"},
      {"a missing directory: USERS.BBS", {}, "nowhere", "", "RA", "/nowhere/USERS.BBS"},
      {"Synchronet data/user directory", {"user.tab"}, ".", "", "SYNCHRONET", "/user.tab"},
      {"Synchronet data directory", {"user/user.tab"}, ".", "", "SYNCHRONET", "/user/user.tab"},
      {"Synchronet root", {"data/user/user.tab", "data/user/name.dat"}, ".", "", "SYNCHRONET", "/data/user/user.tab"},
      {"Synchronet 3.1x", {"data/user/user.dat"}, ".", "", "SYNCHRONET", "/data/user/user.dat"},
      {"user.tab before user.dat", {"user.dat", "user.tab"}, ".", "", "SYNCHRONET", "/user.tab"},
      {"names in any case", {"DATA/USER/USER.TAB"}, ".", "", "SYNCHRONET", "/data/user/user.tab"},
      {"ENiGMA db directory", {"user.sqlite3"}, ".", "", "ENIGMA", "/user.sqlite3"},
      {"ENiGMA install", {"db/user.sqlite3"}, ".", "", "ENIGMA", "/db/user.sqlite3"},
      {"Mystic data directory", {"users.dat"}, ".", "", "MYSTIC", "/users.dat"},
      {"a file named user.tab", {"backup/user.tab"}, "backup/user.tab", "", "SYNCHRONET", "/backup/user.tab"},
      {"a missing file named user.tab", {}, "gone/user.tab", "", "SYNCHRONET", "/gone/user.tab"},
      {"a file named users.dat", {"x/users.dat"}, "x/users.dat", "", "MYSTIC", "/x/users.dat"},
      {"a .sqlite3 file", {"copy.sqlite3"}, "copy.sqlite3", "", "ENIGMA", "/copy.sqlite3"},
      {"a .tsv file", {"export.tsv"}, "export.tsv", "", "TABLE", "/export.tsv"},
      {"a USERS.BBS file", {"ra/USERS.BBS"}, "ra/USERS.BBS", "", "RA", "/ra/USERS.BBS"},
      {"RA named: USERS.BBS though user.tab is there", {"user.tab"}, ".", "RA", "RA", "/USERS.BBS"},
      {"SYNCHRONET named, found below", {"USERS.BBS", "data/user/user.tab"}, ".", "SYNCHRONET", "SYNCHRONET", "/data/user/user.tab"},
      {"SYNCHRONET named, nothing there", {}, ".", "SYNCHRONET", "SYNCHRONET", "/user.tab"},
      {"SYNCHRONET named, a file of another name", {"user.old"}, "user.old", "SYNCHRONET", "SYNCHRONET", "/user.old"},
      {"SYNCHRONET named, a .dat file", {"old.dat"}, "old.dat", "SYNCHRONET", "SYNCHRONET", "/old.dat"},
      {"ENIGMA named, nothing there", {}, ".", "ENIGMA", "ENIGMA", "/user.sqlite3"},
      {"MYSTIC named, a file", {"USERS.BAK"}, "USERS.BAK", "MYSTIC", "MYSTIC", "/USERS.BAK"},
      {"TABLE named, a file", {"users.txt"}, "users.txt", "TABLE", "TABLE", "/users.txt"},
      {"TABLE named, a directory", {}, ".", "TABLE", "TABLE", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = make("board" + std::to_string(++n), c.files);
    const std::string location = c.location == "." ? root : root + "/" + c.location;
    const UserBaseChoice got = LocateUserBase(location, UserBaseFormatNamed(c.named));
    ASSERT_NE(got.format, nullptr);
    EXPECT_EQ(got.format->name, c.kind);
    EXPECT_EQ(got.path, root + c.path);
  }
  // An empty line 1 keeps today's name; a directory given with its slash
  // gets no second one.
  EXPECT_EQ(LocateUserBase("").path, "\\USERS.BBS");
  const std::string mystic = make("slash", {"users.dat"});
  EXPECT_EQ(LocateUserBase(mystic + "/").path, mystic + "/users.dat");
  EXPECT_EQ(LocateUserBase(mystic + "\\", UserBaseFormatNamed("RA")).path, mystic + "\\\\USERS.BBS");
}

// With SYNCHRONET on the seventh line a file of any name is the board's: a
// name ending in .dat is read as user.dat, any other as user.tab.
TEST_F(AdapterTest, ASynchronetFileOfAnotherNameIsReadAsItsNameEnds) {
  struct Case {
    const char* base;
    const char* name;
  } cases[] = {{"Synchronet 3.19b user.dat", "backup.DAT"}, {"Synchronet 3.22a user.tab", "user.old"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUserSource();
    const Base* b = nullptr;
    for (const Base& x : user_bases::Bases())
      if (std::string(x.name) == c.base) b = &x;
    ASSERT_NE(b, nullptr);
    const std::string path = dir + "/" + c.name;
    fs::rename(user_bases::CopyBase(*b, dir), path);
    ASSERT_TRUE(Open(path, UserBaseFormatNamed("SYNCHRONET"))) << Log();
    const std::vector<Row> listed = user_bases::ListedRows(*b);
    const std::vector<UserRecord> got = ReadAll();
    ASSERT_EQ(got.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i));
      ExpectSameUser(got[i], user_bases::ExpectedRecord(*b, listed[i]));
    }
  }
}

TEST(UserBaseFormatTest, TheSeventhLinesNames) {
  struct Case {
    const char* text;
    const char* row;  // "": none
  } cases[] = {
      {"RA", "RA"},         {"SYNCHRONET", "SYNCHRONET"}, {"enigma", "ENIGMA"}, {" Mystic \t", "MYSTIC"},
      {"TABLE", "TABLE"},   {"", ""},                     {"SBBS", ""},         {"RA2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UserBaseFormat* f = UserBaseFormatNamed(c.text);
    EXPECT_EQ(f ? f->name : "", c.row);
  }
}

// Random bytes from a fixed seed: the same file on every run.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// A bad form of a base: its bytes, and what opening it gives: false (the
// error line) or the number of users listed.
struct BadFile {
  const char* what;
  std::string bytes;
  bool opens;
  int users;
};

// Truncated, empty and garbage files of each kind: the error line or a
// shorter list, and every record that is listed can be read.
TEST_F(AdapterTest, BadFilesGiveTheErrorLineOrAShorterList) {
  const std::string fx = user_bases::FixtureDir();
  const std::string tab = fixture::ReadBytes(fx + "/synchronet/v3.22a-user.tab/user.tab");
  const std::string dat = fixture::ReadBytes(fx + "/synchronet/v3.19b-user.dat/user.dat");
  const std::string mys = fixture::ReadBytes(fx + "/mystic-1.10a38/users.dat");
  std::string tabNoTabs = tab;  // record 2 becomes one line without its TABs
  for (std::size_t i = 1000; i < 1999; ++i)
    if (tabNoTabs[i] == '\t') tabNoTabs[i] = ' ';
  std::string tsv = user_bases::TableOf(user_bases::ReadTsv(fx + "/expected/mystic-1.10a38-users.dat.tsv"));
  struct Kind {
    const char* name;
    const char* file;
    std::vector<BadFile> forms;
  } kinds[] = {
      {"user.tab", "user.tab",
       {{"a partial last record", tab.substr(0, 9500), true, 7},
        {"a record without its TABs", tabNoTabs, true, 7},
        {"empty", "", true, 0},
        {"shorter than a record", tab.substr(0, 999), true, 0},
        {"garbage", RandomBytes(10000, 1), true, -1},
        {"lines of TABs", std::string(10000, '\t'), true, 0}}},
      {"user.dat", "user.dat",
       {{"a partial last record", dat.substr(0, 834 * 9 + 400), true, 8},
        {"empty", "", true, 0},
        {"garbage", RandomBytes(834 * 10, 2), true, -1}}},
      {"users.dat", "users.dat",
       {{"a partial last record", mys.substr(0, 1536 * 9 + 100), true, 8},
        {"empty", "", true, 0},
        {"garbage", RandomBytes(1536 * 10, 3), true, -1}}},
      {"a table", "users.tsv",
       {{"cut in its last row", tsv.substr(0, tsv.size() - 40), true, 10},
        {"cut after the header", tsv.substr(0, tsv.find('\n') + 1), true, 0},
        {"empty", "", true, 0},
        {"no name or handle column", "location\tcalls\nBonn\t5\n", false, 0},
        {"garbage", RandomBytes(5000, 4), false, 0},
        {"a row of blanks and tabs", "name\thandle\n \t \n\t\nAnn\t\n", true, 1},
        {"one long row", "name\tlocation\nBo\t" + std::string(100000, 'x') + "\nCy\tHere\n", true, 2}}},
      {"user.sqlite3", "user.sqlite3",
       {{"empty", "", false, 0},
        {"garbage", RandomBytes(102400, 5), false, 0},
        {"cut to its header", fixture::ReadBytes(fx + "/enigma-0.5.0-beta/user.sqlite3").substr(0, 100), false, 0}}},
  };
  for (const Kind& k : kinds) {
    for (const BadFile& f : k.forms) {
      SCOPED_TRACE(std::string(k.name) + ": " + f.what);
      ResetUserSource();
      const std::string path = dir + "/" + k.file;
      fixture::WriteBytes(path, f.bytes);
      const bool opened = Open(path);
      EXPECT_EQ(opened, f.opens);
      if (!opened) {
        EXPECT_EQ(UserSourceCount(), 0);
        continue;
      }
      if (f.users >= 0) {
        EXPECT_EQ(UserSourceCount(), f.users);
      }
      // Every listed record reads, whatever its bytes.
      EXPECT_EQ(static_cast<std::int32_t>(ReadAll().size()), UserSourceCount());
    }
  }
}

TEST_F(AdapterTest, AnSqliteFileWithoutTheBoardsTablesIsNoBase) {
  // A database of the wrong program, and one whose user table is there but
  // whose property table is not.
  for (const char* sql : {"CREATE TABLE other(x);", "CREATE TABLE user(id INTEGER PRIMARY KEY, user_name VARCHAR);"}) {
    SCOPED_TRACE(sql);
    ResetUserSource();
    const std::string path = dir + "/user.sqlite3";
    fs::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(Open(path));
    EXPECT_NE(Log().find("User base " + path + ": no such table"), std::string::npos) << Log();
  }
}

// A board with many users: record n is read from where it lies, without
// reading the records before it.
TEST_F(AdapterTest, RecordNIsReadWithoutTheRecordsBeforeIt) {
  // 3000 Synchronet users, every third one deleted.
  std::string tab;
  for (int i = 0; i < 3000; ++i) {
    std::string line = std::to_string(i + 1) + "\tAlias" + std::to_string(i) + "\tName " + std::to_string(i);
    for (int f = 3; f <= 16; ++f) line += f == 16 ? (i % 3 == 2 ? "\t1" : "\t0") : "\t";
    line.resize(999, '\t');
    tab += line + "\n";
  }
  const std::string path = dir + "/user.tab";
  fixture::WriteBytes(path, tab);
  fakes::FaultyFiles files;
  std::size_t asked = 0;
  files.beforeRead = [&](const std::string& p, std::size_t n) {
    if (p == path) asked += n;
  };
  host::ScopedHost<host::Files> guard(files);
  ASSERT_TRUE(Open(path));
  EXPECT_EQ(UserSourceCount(), 2000);
  asked = 0;
  std::vector<std::uint8_t> page(11 * kUserRecordSize);
  ASSERT_EQ(ReadUserSource(1989, 11, page.data()), 11);
  // The last page: 11 users, 16 records of the file with the deleted ones
  // between them, in one read.
  EXPECT_LE(asked, 17u * 1000u);
  EXPECT_EQ(ConstUserView(page.data()).Name().str(), "Name 2983");
  EXPECT_EQ(ConstUserView(page.data() + 10 * kUserRecordSize).Name().str(), "Name 2998");
  const int reads = files.reads;
  ASSERT_EQ(ReadUserSource(0, 64, std::vector<std::uint8_t>(64 * kUserRecordSize).data()), 64);
  EXPECT_EQ(files.reads - reads, 1) << "a block is one read";
}

TEST_F(AdapterTest, AFileCutShortWhileOpenEndsTheListThere) {
  const std::string path = dir + "/users.dat";
  const std::string mys = fixture::ReadBytes(user_bases::FixtureDir() + "/mystic-1.10a38/users.dat");
  fixture::WriteBytes(path, mys);
  ASSERT_TRUE(Open(path));
  ASSERT_EQ(UserSourceCount(), 9);
  fs::resize_file(path, 1536 * 3 + 700);  // a board's own rewrite, seen half done
  EXPECT_EQ(Names(ReadAll(11)),
            (std::vector<std::string>{"Tom Marsh", "J\x81rgen M\x81ller", "Fran\x87oise G\x83tineau"}));
}

TEST_F(AdapterTest, AReadErrorIsARunTimeError) {
  const std::string path = user_bases::CopyBase(user_bases::Bases()[0], dir);
  fakes::FaultyFiles files;
  host::ScopedHost<host::Files> guard(files);
  ASSERT_TRUE(Open(path));
  files.failReadAt = files.reads + 1;  // the next read
  std::vector<std::uint8_t> page(11 * kUserRecordSize);
  EXPECT_RUN_ERROR(ReadUserSource(0, 11, page.data()), host::kDiskReadError);
  // Opening reads nothing (the file is mapped, its users learnt from the
  // mapping); reading the user a walk stopped at is a read like a page's.
  UserWalk w;
  ASSERT_TRUE(WalkUserSource(w, NameTest{[](const void*, const UserNames&) { return true; }, nullptr}));
  files.failReadAt = files.reads + 1;
  EXPECT_RUN_ERROR(ReadWalkedUser(w, page.data()), host::kDiskReadError);
}

}  // namespace
}  // namespace adapter_test

namespace adapter_test {
namespace {

// What the board does to its file between two searches, record by record:
// a user signed up (a record appended), one deleted (a listed record
// replaced by the board's own deleted record), one changed (a listed record
// replaced by another user's). After each, a walk of the base opened
// before it sees what a base opened afresh lists, and reads it whole.
class WalkTest : public AdapterTest {
 protected:
  // The names of the users a walk meets now.
  static std::vector<std::string> WalkedNames() {
    std::vector<std::string> out;
    for (const Walked& w : WalkAll()) out.push_back(w.name);
    return out;
  }
};

TEST_F(WalkTest, WhatTheBoardChangesBetweenTwoWalksIsSeen) {
  struct Kind {
    const char* base;
    std::size_t recordSize;  // 0: rows of a table
    int deleted;             // a record of the file the board does not list; -1 none
  } kinds[] = {
      {"Synchronet 3.22a user.tab", 1000, 4}, {"Synchronet 3.19b user.dat", 834, 9},
      {"Mystic 1.10 users.dat", 1536, 4},     {"a plain table", 0, -1},
  };
  enum Change { kAdd, kDelete, kRename };
  for (const Kind& k : kinds) {
    for (const Change change : {kAdd, kDelete, kRename}) {
      SCOPED_TRACE(std::string(k.base) + (change == kAdd ? ": added" : change == kDelete ? ": deleted" : ": changed"));
      ResetUserSource();
      const Base* b = nullptr;
      for (const Base& x : user_bases::Bases())
        if (std::string(x.name) == k.base) b = &x;
      ASSERT_NE(b, nullptr);
      const std::string path = user_bases::CopyBase(*b, dir);
      ASSERT_TRUE(Open(path));
      const std::vector<std::string> before = WalkedNames();
      std::string bytes = fixture::ReadBytes(path);
      // The file's records (or rows, after the header).
      std::vector<std::string> records;
      std::string head;
      if (k.recordSize > 0) {
        for (std::size_t at = 0; at + k.recordSize <= bytes.size(); at += k.recordSize)
          records.push_back(bytes.substr(at, k.recordSize));
      } else {
        std::size_t at = bytes.find('\n') + 1;
        head = bytes.substr(0, at);
        for (std::size_t lf; (lf = bytes.find('\n', at)) != std::string::npos; at = lf + 1)
          records.push_back(bytes.substr(at, lf - at + 1));
      }
      if (change == kAdd) records.push_back(records[2]);
      if (change == kDelete) {
        if (k.deleted >= 0) records[1] = records[static_cast<std::size_t>(k.deleted)];
        else records.erase(records.begin() + 1);
      }
      if (change == kRename) records[1] = records[3];
      std::string now = head;
      for (const std::string& r : records) now += r;
      // Written in place, as a board writes its file.
      {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.write(now.data(), static_cast<std::streamsize>(now.size()));
      }
      if (now.size() < bytes.size()) fs::resize_file(path, now.size());
      const std::vector<std::string> seen = WalkedNames();
      const std::vector<Walked> walked = WalkAll(), searched = WalkAll(false);
      ResetUserSource();
      ASSERT_TRUE(Open(path));
      const std::vector<UserRecord> fresh = ReadAll();
      EXPECT_EQ(seen, Names(fresh));
      EXPECT_NE(seen, before);
      ASSERT_EQ(walked.size(), fresh.size());
      ASSERT_EQ(searched.size(), fresh.size());
      for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(walked[i].whole.bytes, fresh[i].bytes) << i;
        EXPECT_EQ(searched[i].whole.bytes, fresh[i].bytes) << i;
      }
    }
  }
}

// The same on ENiGMA's database, the board's writes in its write-ahead
// log: a user signed up, one removed, one renamed; and with the users
// counted first, whose names a walk then takes from memory until the board
// writes.
TEST_F(WalkTest, WhatTheBoardChangesInItsDatabaseBetweenTwoWalksIsSeen) {
  const char* changes[] = {
      "INSERT INTO user(user_name) VALUES('newcomer');",
      "DELETE FROM user_property WHERE user_id = 2; DELETE FROM user WHERE id = 2;",
      "UPDATE user_property SET prop_value = 'Renamed Person' WHERE user_id = 3 AND prop_name = 'real_name';",
  };
  for (const char* sql : changes) {
    for (const bool counted : {false, true}) {
      SCOPED_TRACE(std::string(sql) + (counted ? " (counted first)" : ""));
      ResetUserSource();
      const Base* b = nullptr;
      for (const Base& x : user_bases::Bases())
        if (std::string(x.file).ends_with(".sqlite3")) b = &x;
      const std::string path = user_bases::CopyBase(*b, dir);
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);  // the board, at work
      ASSERT_TRUE(Open(path));
      if (counted) UserSourceCount();
      const std::vector<std::string> before = WalkedNames();
      ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
      const std::vector<std::string> seen = WalkedNames();
      ResetUserSource();
      ASSERT_TRUE(Open(path));
      EXPECT_EQ(seen, Names(ReadAll()));
      EXPECT_NE(seen, before);
      ResetUserSource();
      sqlite3_close(db);
    }
  }
}

// A board that cuts its file while a walk is under way: the pages gone
// from the mapped file read as nothing, never a crash; the walk ends, and
// the next one sees the shorter file.
TEST_F(WalkTest, AFileCutDuringAWalkEndsItAndTheNextWalkSeesTheRest) {
  const std::string path = dir + "/users.dat";
  std::string mys = fixture::ReadBytes(user_bases::FixtureDir() + "/mystic-1.10a38/users.dat");
  for (int i = 0; i < 3; ++i) mys += mys;  // 80 records, many pages
  fixture::WriteBytes(path, mys);
  ASSERT_TRUE(Open(path));
  struct Cut {
    std::string path;
    int seen = 0;
  } cut{path};
  const NameTest test{[](const void* c, const UserNames&) {
                        Cut& x = *const_cast<Cut*>(static_cast<const Cut*>(c));
                        if (++x.seen == 2) fs::resize_file(x.path, 1536 * 3);
                        return false;
                      },
                      &cut};
  UserWalk w;
  EXPECT_FALSE(WalkUserSource(w, test));
  EXPECT_LT(cut.seen, 72) << "the users past the cut were not met";
  EXPECT_EQ(WalkedNames(), (std::vector<std::string>{"Tom Marsh", "J\x81rgen M\x81ller", "Fran\x87oise G\x83tineau"}));
}

}  // namespace
}  // namespace adapter_test
