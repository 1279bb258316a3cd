// The real door on the user bases of other boards, as a caller uses it over
// a socket: the first page with the count of the users the board counts,
// NEXT and END, the information screen of a user with an accented name for
// a caller at the private level and one below it, a search by name and one
// by handle; and on an ENiGMA database the board writes meanwhile.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cctype>
#include <memory>

#include "tests/e2e/door_session.h"
#include "tests/support/enigma_writer.h"
#include "tests/support/user_bases.h"
#include "util/text.h"

namespace e2e {
namespace {

using user_bases::Base;
using user_bases::Row;

constexpr int kBarRow = 21;
const std::string kHidden = "-= pRIVATE =-";

// A session on the base: its file put in the board directory and named on
// line 1 (the door tells the kind from the name), or the directory named
// and the kind on line 7.
SessionOptions BaseSession(const Base& b, int security, bool handles, Link link = Link::kTelnet) {
  SessionOptions o;
  o.link = link;
  o.board = "exitinfo.totalcalls=4711\nuser.security=" + std::to_string(security) + "\n";
  o.prepareBoard = [&b](const std::string& board) { user_bases::CopyBase(b, board); };
  const std::string file = fs::path(b.file).filename().string();
  o.config = {"{board}/" + file, "100", handles ? "Y" : "N", "7", kHidden, "0"};
  if (file == "users.dat") {  // Mystic: the directory, and the kind named
    o.config[0] = "";
    o.config.push_back("MYSTIC");
  }
  return o;
}

std::vector<UserRecord> Expected(const Base& b) {
  std::vector<UserRecord> out;
  for (const Row& r : user_bases::ListedRows(b)) out.push_back(user_bases::ExpectedRecord(b, r));
  return out;
}

// A list row's first column as the door draws it: the name or handle,
// padded to 19 characters (the location starts at column 24).
std::string Column5(ConstUserView u, bool handles) {
  std::string s = handles ? u.Handle().str() : u.Name().str();
  s.resize(19, ' ');
  return s;
}

// The user with the accented name, "Jürgen Müller" on every fixture board.
ConstUserView Accented(const std::vector<UserRecord>& users) {
  for (const UserRecord& r : users)
    if (r.View().Name().str() == "J\x81rgen M\x81ller") return r.View();
  ADD_FAILURE() << "no accented user";
  return users.front().View();
}

// What a label and its value show from the label's column.
std::string Field(const std::string& label, const std::string& value) { return label + value; }

void ExpectInformation(DoorSession& s, ConstUserView u, bool seesPrivate) {
  PcScreen sc = s.Caller();
  auto at = [&](int y, int x, const std::string& want) {
    EXPECT_EQ(sc.Row(y, x, x + static_cast<int>(want.size()) - 1), want) << "row " << y << "\n" << sc.Text();
  };
  auto priv = [&](const std::string& v) { return seesPrivate ? v : kHidden; };
  at(8, 4, "\xb4 " + UpperStr(u.Name()).str() + "`S NFO \xc3");
  at(10, 5, Field("NAME: ", u.Name().str()));
  at(11, 5, Field("HANDLE: ", u.Handle().str()));
  at(12, 5, Field("CITY/GROUP: ", u.Location().str()));
  at(13, 5, Field("HOME #: ", priv(u.VoicePhone().str())));
  at(15, 5, Field("ADDRESS 1: ", priv(u.Address1().str())));
  at(18, 5, Field("SEX: ", u.Sex() == 1 ? "MALE" : "FEMALE"));
  at(10, 39, Field("LAST DATE: ", u.LastCallDate().str()));
  at(11, 39, Field("FIRST DATE: ", u.FirstCallDate().str()));
  at(12, 39, Field("BIRTHDATE: ", priv(u.BirthDate().str())));
  at(13, 39, Field("SECURITY: ", std::to_string(u.Security())));
  at(14, 39, Field("TOTAL CALLS: ", std::to_string(u.TimesCalled())));
  at(17, 39, Field("UPLOADS/K: ", std::to_string(u.UploadsK())));
  at(18, 39, Field("DOWNLOADS/K: ", std::to_string(u.DownloadsK())));
  if (!seesPrivate) {
    EXPECT_EQ(sc.Attr(13, 13) & 0x0F, 8) << "the hidden text in dark grey";
  }
}

// Searches for text (name or handle, as the session's UseHandles says) and
// checks the matches shown, in the board's order, then back to the list.
// Their rows show the rest of their records too, unless the board changes
// those meanwhile.
void ExpectSearch(DoorSession& s, const std::vector<UserRecord>& users, const std::string& typed, bool handles,
                  bool wholeRows = true) {
  std::vector<std::string> want;
  std::vector<ConstUserView> found;
  for (const UserRecord& r : users) {
    const std::string field = handles ? r.View().Handle().str() : r.View().Name().str();
    if (UpperStr(field).str().find(UpperStr(typed).str()) == std::string::npos) continue;
    want.push_back(Column5(r.View(), handles));
    found.push_back(r.View());
  }
  ASSERT_FALSE(want.empty()) << typed;
  ASSERT_LE(want.size(), 11u);
  s.CallerChooses(6);
  ASSERT_TRUE(s.CallerShows(handles ? "HANDLE TO SEARCH FOR: [" : "NAME TO SEARCH FOR: ["));
  s.CallerTypes(typed);
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("sMACK eNTER")) << s.Caller().Text();
  s.Settle(200, 1000);
  PcScreen sc = s.Caller();
  for (std::size_t i = 0; i < want.size(); ++i) {
    const int y = 9 + static_cast<int>(i);
    EXPECT_EQ(sc.Row(y, 5, 23), want[i]) << i;
    if (!wholeRows) continue;
    // The rest of the row comes from the whole record of the user found.
    const std::string location = found[i].Location().str(), uploads = std::to_string(found[i].Uploads());
    EXPECT_EQ(sc.Row(y, 24, 23 + static_cast<int>(location.size())), location) << i;
    EXPECT_EQ(sc.Row(y, 50, 49 + static_cast<int>(uploads.size())), uploads) << i;
  }
  EXPECT_EQ(sc.Row(9 + static_cast<int>(want.size()), 5, 60), std::string(56, ' '));
  s.CallerEnter();
  EXPECT_TRUE(s.CallerShows("[END OF SEARCH]"));
  EXPECT_TRUE(s.CallerShows("PaGE [1/1]"));
}

// One test a base, so that they run side by side.
class BoardBaseTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BoardBaseTest, ListInformationAndSearchOverASocket) {
  user_bases::ScopedTimeZone utc("UTC");  // the door inherits it: dates as the decoded tables show them
  const Base& b = user_bases::Bases()[GetParam()];
  SCOPED_TRACE(b.name);
  const std::vector<UserRecord> users = Expected(b);
  ASSERT_LE(users.size(), 11u);
  // A caller at the private level: names listed, their information whole.
  // The base is read and never written: its bytes and its time of change
  // are after the session as before it.
  const std::string file = fs::path(b.file).filename().string();
  std::string bytesBefore;
  fs::file_time_type changedBefore;
  {
    SCOPED_TRACE("names, security 255");
    SessionOptions o = BaseSession(b, 255, false);
    o.prepareBoard = [&](const std::string& board) {
      user_bases::CopyBase(b, board);
      bytesBefore = fixture::ReadBytes(board + "/" + file);
      changedBefore = fs::last_write_time(board + "/" + file);
    };
    DoorSession s(o);
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(s.CallerShows("PaGE [1/1]", 8000)) << s.Caller().Text() << s.Log();
    ASSERT_TRUE(s.CallerShows("[EXIT]"));
    s.Settle(200, 1000);
    PcScreen sc = s.Caller();
    for (std::size_t i = 0; i < users.size(); ++i)
      EXPECT_EQ(sc.Row(9 + static_cast<int>(i), 5, 23), Column5(users[i].View(), false)) << i;
    EXPECT_EQ(sc.Row(9 + static_cast<int>(users.size()), 5, 60), std::string(56, ' '));
    const std::string count = std::to_string(users.size());
    EXPECT_EQ(sc.Row(14, 66, 65 + static_cast<int>(count.size()) + 1), count + " ") << "the users the board counts";
    EXPECT_EQ(sc.Row(18, 66, 69), "4711");
    EXPECT_EQ(sc.Row(9, 24, 23 + static_cast<int>(users[0].View().Location().size())),
              users[0].View().Location().str());
    // NEXT and END: one page, it stays.
    s.CallerEnter();
    s.CallerRight(2);
    s.CallerEnter();
    s.Settle(200, 1000);
    EXPECT_TRUE(s.Caller().Shows("PaGE [1/1]"));
    EXPECT_EQ(s.Caller().Row(9, 5, 23), Column5(users[0].View(), false));
    // VIEW NFO of the accented user by name, in another case (the bar
    // is back on NEXT after each entry on page 1).
    s.CallerChooses(5);
    ASSERT_TRUE(s.CallerShows("USERS NAME/HANDLE: ["));
    s.CallerTypes("j\x81RGEN m\x81LLER");
    s.CallerEnter();
    ASSERT_TRUE(s.CallerShows("sMACK eNTER")) << s.Caller().Text();
    s.Settle(200, 500);
    ExpectInformation(s, Accented(users), true);
    s.CallerTypes("x");
    ASSERT_TRUE(s.CallerShows("NAME/HANDLE"));
    ExpectSearch(s, users, "ar", false);
    ExpectSearch(s, users, "o", false);
    s.Signal(SIGTERM);
    ExpectSessionEnd(s, s.WaitExit(), "Terminated by signal SIGTERM.", 10);
    EXPECT_EQ(s.Log().find("Runtime error"), std::string::npos);
    const std::string base = s.Board() + "/" + file;
    EXPECT_FALSE(bytesBefore.empty());
    EXPECT_EQ(fixture::ReadBytes(base), bytesBefore);
    EXPECT_EQ(fs::last_write_time(base), changedBefore);
  }
  // A caller below it: handles listed, the private fields hidden; the
  // caller's terminal speaks UTF-8.
  {
    SCOPED_TRACE("handles, security 99");
    DoorSession s(BaseSession(b, 99, true, Link::kTelnetUtf8));
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(s.CallerShows("PaGE [1/1]", 8000)) << s.Caller().Text() << s.Log();
    s.Settle(200, 1000);
    for (std::size_t i = 0; i < users.size(); ++i)
      EXPECT_EQ(s.Caller().Row(9 + static_cast<int>(i), 5, 23), Column5(users[i].View(), true)) << i;
    // VIEW NFO by the name, typed in UTF-8.
    s.CallerChooses(5);
    ASSERT_TRUE(s.CallerShows("USERS NAME/HANDLE: ["));
    s.CallerTypes("J\xC3\xBCrgen M\xC3\xBCller");
    s.CallerEnter();
    ASSERT_TRUE(s.CallerShows("sMACK eNTER")) << s.Caller().Text();
    s.Settle(200, 500);
    ExpectInformation(s, Accented(users), false);
    s.CallerTypes("x");
    ASSERT_TRUE(s.CallerShows("NAME/HANDLE"));
    ExpectSearch(s, users, "i", true);
    s.Signal(SIGTERM);
    ExpectSessionEnd(s, s.WaitExit(), "Terminated by signal SIGTERM.", 10);
  }
}

std::string BaseName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (char c : std::string(user_bases::Bases()[info.param].name))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryBoard, BoardBaseTest,
                         ::testing::Range<std::size_t>(0, user_bases::Bases().size()), BaseName);

// The board signs users up, counts their logins and moves them while the
// door pages and searches its database.
TEST(BoardBasesTest, AnEnigmaDatabaseTheBoardWritesMeanwhile) {
  const Base* enigma = nullptr;
  for (const Base& b : user_bases::Bases())
    if (std::string(b.file).ends_with(".sqlite3")) enigma = &b;
  ASSERT_NE(enigma, nullptr);
  const std::vector<UserRecord> users = Expected(*enigma);
  std::unique_ptr<enigma_writer::Writer> writer;
  SessionOptions o = BaseSession(*enigma, 255, false);
  o.prepareBoard = [&](const std::string& board) {
    writer = std::make_unique<enigma_writer::Writer>(user_bases::CopyBase(*enigma, board));
  };
  DoorSession s(o);
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(writer && writer->Started());
  ASSERT_TRUE(s.CallerShows("PaGE [1/1]", 8000)) << s.Caller().Text() << s.Log();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    s.CallerEnter();  // NEXT redraws the page from the database
    s.Settle(150, 1000);
    for (std::size_t i = 0; i < users.size(); ++i)
      EXPECT_EQ(s.Caller().Row(9 + static_cast<int>(i), 5, 23), Column5(users[i].View(), false)) << i;
    EXPECT_EQ(s.Caller().Row(14, 66, 68), "10 ");
    ExpectSearch(s, users, "o", false, false);  // the board moves users meanwhile
  }
  EXPECT_EQ(writer->Stop(), 0);
  s.Signal(SIGTERM);
  ExpectSessionEnd(s, s.WaitExit(), "Terminated by signal SIGTERM.", 10);
  EXPECT_EQ(s.Log().find("User base"), std::string::npos) << s.Log();
}

// The real door on an ENiGMA database in each state a board leaves it in:
// the database's directory is the same after a session (a list, a search
// and VIEW NFO) as before it, entry by entry: names, sizes, owners, modes,
// times; and a user the board has only in its write-ahead log is listed.
TEST(BoardBasesTest, AnEnigmaDatabasesDirectoryIsLeftAsItWas) {
  const Base* enigma = nullptr;
  for (const Base& b : user_bases::Bases())
    if (std::string(b.file).ends_with(".sqlite3")) enigma = &b;
  ASSERT_NE(enigma, nullptr);
  struct Case {
    const char* state;
    const char* journal;
    int board;  // 0 stopped, 1 at work (its log holds a new user), 2 died leaving its log
    const char* count;
  } cases[] = {
      {"rollback journal, board stopped", "DELETE", 0, "10 "},
      {"WAL, board stopped", "WAL", 0, "10 "},
      {"WAL, board at work", "WAL", 1, "11 "},
      {"WAL, board died", "WAL", 2, "11 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    std::unique_ptr<enigma_writer::IdleBoard> board;
    std::string dbDir, before;
    SessionOptions o = BaseSession(*enigma, 255, false);
    o.config[0] = "{board}/db/user.sqlite3";
    o.prepareBoard = [&](const std::string& dir) {
      dbDir = dir + "/db";
      fs::create_directories(dbDir);
      const std::string path = user_bases::CopyBase(*enigma, dbDir);
      sqlite3* db = nullptr;
      if (sqlite3_open(path.c_str(), &db) == SQLITE_OK)
        enigma_writer::Exec(db, (std::string("PRAGMA journal_mode=") + c.journal + ";").c_str());
      sqlite3_close(db);
      if (c.board > 0) board = std::make_unique<enigma_writer::IdleBoard>(path);
      if (c.board == 2) board->Stop(true);
      before = enigma_writer::Listing(dbDir);
    };
    DoorSession s(o);
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(c.board == 0 || (board && board->Ready()));
    ASSERT_TRUE(s.CallerShows("PaGE [1/", 8000)) << s.Caller().Text() << s.Log();
    ASSERT_TRUE(s.CallerShows("[EXIT]"));
    s.Settle(150, 1000);
    EXPECT_EQ(s.Caller().Row(14, 66, 68), c.count);
    s.CallerChooses(6);
    ASSERT_TRUE(s.CallerShows("NAME TO SEARCH FOR: ["));
    s.CallerTypes("zebra");
    s.CallerEnter();
    ASSERT_TRUE(s.CallerShows("[NOT FOUND]")) << s.Caller().Text();
    s.Settle(150, 1500);
    s.CallerChooses(5);
    ASSERT_TRUE(s.CallerShows("USERS NAME/HANDLE: ["));
    s.CallerTypes(c.board > 0 ? "wal only" : "tom marsh");
    s.CallerEnter();
    ASSERT_TRUE(s.CallerShows("sMACK eNTER")) << s.Caller().Text();
    s.CallerEnter();
    s.Settle(150, 1000);
    s.Signal(SIGTERM);
    ExpectSessionEnd(s, s.WaitExit(), "Terminated by signal SIGTERM.", 10);
    EXPECT_EQ(enigma_writer::Listing(dbDir), before);
    EXPECT_EQ(s.Log().find("User base"), std::string::npos) << s.Log();
    if (board) board->Stop(false);
  }
}

// A door that finds no usable SQLite library (one of that name without its
// calls) names what is missing, not the database that is there, and tells
// the sysop what to install.
TEST(BoardBasesTest, AnEnigmaBaseWithoutTheSqliteLibrarySaysWhatIsMissing) {
  const Base* enigma = nullptr;
  for (const Base& b : user_bases::Bases())
    if (std::string(b.file).ends_with(".sqlite3")) enigma = &b;
  ASSERT_NE(enigma, nullptr);
  SessionOptions o = BaseSession(*enigma, 255, false);
  o.env.push_back("LD_LIBRARY_PATH=" + std::string(DOLK_BINARY_DIR) + "/no_sqlite");
  DoorSession s(o);
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(s.CallerShows("-=[ Error! libsqlite3.so.0 (SQLite 3.20 or later) not found!.. ]=-", 8000))
      << s.Caller().Text();
  s.WaitExit();
  EXPECT_NE(s.Log().find("read through the SQLite library, which cannot be loaded (the SQLite library lacks a call"),
            std::string::npos)
      << s.Log();
  EXPECT_NE(s.Log().find("install the package libsqlite3-0."), std::string::npos) << s.Log();
}

}  // namespace
}  // namespace e2e
