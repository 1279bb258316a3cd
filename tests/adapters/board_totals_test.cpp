// The board's own count of calls, read where each board keeps it beside
// the base the door reads.
#include "adapters/board_totals.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/adapters/adapter_fixture.h"
#include "tests/support/enigma_writer.h"

namespace adapter_test {
namespace {

// Checks BoardTotalCalls by laying out small board directories and comparing its answer with the
// expected count, or with nullopt where there is none to read. Put writes the files; U32, DstsIni
// and MysticDat shape their bytes. The first test covers counts kept in text or binary files, the
// second builds real SQLite databases and also compares the directory listing before and after the
// read. Table cases run in directories named by their index, so one case's files cannot answer for
// another's.
void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Least significant byte first: 815 is 0x32F and becomes 2F 03 00 00.
std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// A Synchronet dsts.ini as the board writes it: the day's figures first.
std::string DstsIni(const std::string& total) {
  // Both sections have a Logons key, so a reader taking the first one would answer 3 instead of
  // the total.
  return "Date=Mon Jan 04 2027\nLastWrite=Mon Jan  4 03:00:00 2027 by putstats\n\n[Today]\n\tLogons=3\n"
         "\tTimeon=40\n\n[Total]\n\tTimeon=900000\n\tLogons=" + total + "\n\tUploads=7\n";
}

// MYSTIC.DAT's start: the version's String[8], then SystemCalls.
std::string MysticDat(std::uint32_t calls) {
  // The literal is broken after \x08 because the hex escape would otherwise swallow the digit 1.
  // "1.10 A38" is 8 characters long, so calls starts at byte 9, and the 77 behind it shows up a
  // read four bytes too far.
  std::string s = "\x08" "1.10 A38" + U32(calls) + U32(77);
  s.resize(4096, '\0');
  return s;
}

// Where two files hold counts, the numbers differ, so the result tells which one was read. The RA
// row has a good dsts.ini and still expects nullopt: the kind of the base decides, not the files
// lying there.
TEST_F(AdapterTest, EachBoardsCountOfCallsIsReadWhereItKeepsIt) {
  struct Case {
    const char* name;
    const char* kind;
    std::string base;                                   // below the board's directory
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::uint32_t> calls;
    const char* sbbsctrl = nullptr;                     // below the board's directory
  } cases[] = {
      {"Synchronet 3.20 on: ctrl/dsts.ini", "SYNCHRONET", "data/user/user.tab",
       {{"ctrl/dsts.ini", DstsIni("4711")}}, 4711},
      {"CR LF and spaces around the equals sign", "SYNCHRONET", "data/user/user.tab",
       {{"ctrl/dsts.ini", "[TOTAL]\r\n  logons = 12\r\n"}}, 12},
      {"a board before 3.20: dsts.dab", "SYNCHRONET", "data/user.dat",
       {{"ctrl/dsts.dab", U32(1700000000) + U32(815) + U32(2) + std::string(40, '\0')}}, 815},
      {"dsts.ini wins over dsts.dab", "SYNCHRONET", "data/user/user.tab",
       {{"ctrl/dsts.ini", DstsIni("9")}, {"ctrl/dsts.dab", U32(0) + U32(815)}}, 9},
      {"SBBSCTRL names the ctrl directory", "SYNCHRONET", "data/user/user.tab",
       {{"elsewhere/dsts.ini", DstsIni("31")}, {"ctrl/dsts.ini", DstsIni("1")}}, 31, "elsewhere/"},
      {"no Total section", "SYNCHRONET", "data/user/user.tab", {{"ctrl/dsts.ini", "[Today]\nLogons=3\n"}},
       std::nullopt},
      {"a count that is no number", "SYNCHRONET", "data/user/user.tab",
       {{"ctrl/dsts.ini", "[Total]\nLogons=12abc\n"}}, std::nullopt},
      {"no statistics at all", "SYNCHRONET", "data/user/user.tab", {}, std::nullopt},
      {"Mystic: MYSTIC.DAT beside the data directory", "MYSTIC", "data/users.dat",
       {{"mystic.dat", MysticDat(2024)}}, 2024},
      {"Mystic: MYSTIC.DAT in capitals", "MYSTIC", "data/users.dat", {{"MYSTIC.DAT", MysticDat(5)}}, 5},
      {"Mystic: a file too short", "MYSTIC", "data/users.dat", {{"mystic.dat", "\x08" "1.10"}}, std::nullopt},
      {"Mystic: none", "MYSTIC", "data/users.dat", {}, std::nullopt},
      {"USERS.BBS keeps none", "RA", "USERS.BBS", {{"ctrl/dsts.ini", DstsIni("4711")}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = dir + "/" + std::to_string(&c - cases);
    for (const auto& [name, bytes] : c.files) Put(root + "/" + name, bytes);
    // The base is empty, since the count comes from other files; Put also makes its directory in
    // the cases that list no files.
    Put(root + "/" + c.base, "");
    if (c.sbbsctrl) setenv("SBBSCTRL", (root + "/" + c.sbbsctrl).c_str(), 1);
    const UserBaseChoice base{UserBaseFormatNamed(c.kind), root + "/" + c.base};
    EXPECT_EQ(BoardTotalCalls(base), c.calls);
    // The environment belongs to the whole process: a value left set would point the next case at
    // this one's directory.
    unsetenv("SBBSCTRL");
  }
}

// ENiGMA's count is in its system database, read through the door's own
// files: nothing is made beside it, also where it is in WAL mode with its
// board stopped (no log, no index).
TEST_F(AdapterTest, EnigmasCountOfCallsIsReadAndNothingIsMadeBesideIt) {
  struct Case {
    const char* name;
    const char* journal;
    const char* rows;
    std::optional<std::uint32_t> calls;
  } cases[] = {
      {"rollback journal", "DELETE", "('login_count', '1234'), ('last_login', 'x')", 1234},
      {"WAL, board stopped", "WAL", "('login_count', '88')", 88},
      {"no row", "DELETE", "('user_count', '5')", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = dir + "/" + std::to_string(&c - cases) + "/db";
    fs::create_directories(db);
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open((db + "/system.sqlite3").c_str(), &s), SQLITE_OK);
    // WAL mode is recorded in the database file itself, so it still holds when the file is opened
    // again after the close below.
    enigma_writer::Exec(s, (std::string("PRAGMA journal_mode=") + c.journal + ";").c_str());
    enigma_writer::Exec(s, "CREATE TABLE system_stat (stat_name VARCHAR PRIMARY KEY NOT NULL, stat_value VARCHAR NOT "
                           "NULL);");
    enigma_writer::Exec(s, (std::string("INSERT INTO system_stat VALUES ") + c.rows + ";").c_str());
    // Closing the last connection folds the log into the database and removes the log and its
    // index, which gives the stopped board.
    sqlite3_close(s);
    Put(db + "/user.sqlite3", "");
    // Listed only after the setup is complete, so a difference afterwards comes from
    // BoardTotalCalls.
    const std::string before = enigma_writer::Listing(db);
    EXPECT_EQ(BoardTotalCalls({UserBaseFormatNamed("ENIGMA"), db + "/user.sqlite3"}), c.calls);
    EXPECT_EQ(enigma_writer::Listing(db), before);
  }
  // No system database: nothing, and none is made.
  const std::string bare = dir + "/bare/db";
  Put(bare + "/user.sqlite3", "");
  EXPECT_EQ(BoardTotalCalls({UserBaseFormatNamed("ENIGMA"), bare + "/user.sqlite3"}), std::nullopt);
  EXPECT_FALSE(fs::exists(bare + "/system.sqlite3"));
}

}  // namespace
}  // namespace adapter_test
