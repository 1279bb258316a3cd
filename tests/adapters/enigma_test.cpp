// ENiGMA's database as a live board has it: written by the board while the
// door reads it, in its write-ahead log mode and in the older rollback
// journal mode, and in a directory the door may not write.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "adapters/enigma_users.h"
#include "tests/adapters/adapter_fixture.h"
#include "tests/support/enigma_writer.h"

namespace adapter_test {
namespace {

using Clock = std::chrono::steady_clock;
using enigma_writer::Exec;

std::string CopyEnigma(const std::string& dir) {
  for (const user_bases::Base& b : user_bases::Bases())
    if (std::string(b.file).ends_with(".sqlite3")) return user_bases::CopyBase(b, dir);
  return {};
}

class EnigmaLiveTest : public AdapterTest {};

TEST_F(EnigmaLiveTest, TheBoardWritesWhileTheDoorReads) {
  for (const char* mode : {"WAL", "DELETE"}) {
    SCOPED_TRACE(std::string("journal mode ") + mode);
    ResetUserSource();
    const std::string path = CopyEnigma(dir);
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      ASSERT_TRUE(Exec(db, (std::string("PRAGMA journal_mode=") + mode + ";").c_str()));
      sqlite3_close(db);
    }
    enigma_writer::Writer writer(path);
    ASSERT_TRUE(writer.Started()) << "the writer did not start";
    ASSERT_TRUE(Open(path)) << Log();
    ASSERT_EQ(UserSourceCount(), 10);
    const std::vector<std::string> names = Names(ReadAll());
    ASSERT_EQ(names.size(), 10u);
    // Pages and search blocks over and over while the board writes: the
    // same users every time, the count as at the start, no failure.
    int rounds = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < until) {
      EXPECT_EQ(Names(ReadAll(11)), names);
      EXPECT_EQ(Names(ReadAll(64)), names);
      ++rounds;
    }
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(writer.Stop(), 0) << "every transaction of the writer went through";
    EXPECT_EQ(Log().find("User base"), std::string::npos) << Log();
    // What the board wrote shows: the location the writer left for user 3.
    EXPECT_TRUE(ReadAll()[2].View().Location().str().starts_with("Somewhere ")) << ReadAll()[2].View().Location().str();
    ResetUserSource();
    std::remove(path.c_str());
  }
}

void SetJournalMode(const std::string& path, const char* mode) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_TRUE(Exec(db, (std::string("PRAGMA journal_mode=") + mode + ";").c_str()));
  sqlite3_close(db);
}

// The door's reads leave the database's directory as they found it, in
// every state a board leaves it in: no file made (SQLite's read-only open
// used to make the log and its index when they were not there), none
// changed, none removed; and what the board has only in its log is read.
TEST_F(EnigmaLiveTest, NothingBesideTheDatabaseIsMadeChangedOrRemoved) {
  struct Case {
    const char* state;
    const char* journal;  // the database's journal mode
    int board;            // 0 stopped, 1 at work (idle, a user in its log), 2 died with its log there
    std::size_t users;
  } cases[] = {
      {"rollback journal, board stopped", "DELETE", 0, 10},
      {"WAL, board stopped: no log, no index", "WAL", 0, 10},
      {"WAL, board at work", "WAL", 1, 11},
      {"WAL, board died leaving its log", "WAL", 2, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ResetUserSource();
    const std::string base = dir + "/db";
    fs::remove_all(base);
    fs::create_directories(base);
    const std::string path = CopyEnigma(base);
    SetJournalMode(path, c.journal);
    std::unique_ptr<enigma_writer::IdleBoard> board;
    if (c.board > 0) {
      board = std::make_unique<enigma_writer::IdleBoard>(path);
      ASSERT_TRUE(board->Ready());
      if (c.board == 2) board->Stop(true);
    }
    const std::string before = enigma_writer::Listing(base);
    if (c.board == 0) {
      EXPECT_FALSE(fs::exists(path + "-wal"));
      EXPECT_FALSE(fs::exists(path + "-shm"));
    } else {
      EXPECT_TRUE(fs::exists(path + "-wal") && fs::exists(path + "-shm")) << before;
    }
    ASSERT_TRUE(Open(path)) << Log();
    const std::vector<std::string> names = Names(ReadAll());
    EXPECT_EQ(names.size(), c.users);
    if (c.users == 11) {
      EXPECT_EQ(names.back(), "Wal Only");
    }
    EXPECT_EQ(WalkAll().size(), c.users);
    ResetUserSource();
    EXPECT_EQ(enigma_writer::Listing(base), before);
    EXPECT_EQ(Log().find("User base"), std::string::npos) << Log();
  }
}

// The door's user may not write the database's directory (nor its files):
// the database is read all the same, the board's log too when the board is
// at work, and nothing is made there.
TEST_F(EnigmaLiveTest, ADirectoryTheDoorMayNotWriteIsReadWithTheBoardsLog) {
  for (const bool working : {false, true}) {
    SCOPED_TRACE(working ? "board at work" : "board stopped");
    const std::string base = dir + "/db";
    fs::remove_all(base);
    fs::create_directories(base);
    const std::string path = CopyEnigma(base);
    const std::string logDir = dir + "/log";
    fs::create_directories(logDir);
    chmod(dir.c_str(), 0755);
    chmod(logDir.c_str(), 0777);
    chmod(path.c_str(), 0644);
    std::unique_ptr<enigma_writer::IdleBoard> board;
    if (working) {
      board = std::make_unique<enigma_writer::IdleBoard>(path);
      ASSERT_TRUE(board->Ready());
    }
    chmod(base.c_str(), 0755);
    const std::string before = enigma_writer::Listing(base);
    KitDirs.ProgramDir = (logDir + "/").c_str();
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    if (child == 0) {
      // Root may write anywhere: the door runs as nobody here.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(20);
      if (access(base.c_str(), W_OK) == 0) _exit(21);
      const bool ok = Open(path);
      const std::vector<std::string> names = ok ? Names(ReadAll()) : std::vector<std::string>{};
      const std::string answer =
          std::string(ok ? "1" : "0") + std::to_string(names.size()) + ":" + (ok ? names.back() : "");
      (void)!write(result[1], answer.data(), answer.size());
      _exit(0);
    }
    close(result[1]);
    std::string answer;
    char buf[256];
    for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 20 || WEXITSTATUS(status) == 21) GTEST_SKIP() << "cannot run without write access here";
    EXPECT_EQ(answer, working ? "111:Wal Only" : "110:\xea" "mega Unicode-Only");
    EXPECT_EQ(enigma_writer::Listing(base), before);
    if (!working) {
      EXPECT_FALSE(fs::exists(path + "-wal"));
      EXPECT_FALSE(fs::exists(path + "-shm"));
    }
    const std::string log = fs::exists(logDir + "/DOLK.LOG") ? fixture::ReadBytes(logDir + "/DOLK.LOG") : "";
    EXPECT_EQ(log.find("User base"), std::string::npos) << log;
  }
}

// A page is one query, and so is a block of the search, whatever the number
// of users in it; opening the database is one query more.
TEST_F(EnigmaLiveTest, OneQueryAPageOrABlock) {
  ASSERT_TRUE(Open(CopyEnigma(dir)));
  int statements = 0;
  sqlite3_trace_v2(
      EnigmaBase.db, SQLITE_TRACE_STMT,
      [](unsigned, void* count, void*, void*) {
        ++*static_cast<int*>(count);
        return 0;
      },
      &statements);
  std::vector<std::uint8_t> page(11 * kUserRecordSize);
  EXPECT_EQ(ReadUserSource(0, 11, page.data()), 10);
  EXPECT_EQ(statements, 1);
  EXPECT_EQ(ReadUserSource(3, 1, page.data()), 1);
  EXPECT_EQ(statements, 2);
  EXPECT_EQ(ReadAll(64).size(), 10u);
  EXPECT_EQ(statements, 3);
  sqlite3_trace_v2(EnigmaBase.db, 0, nullptr, nullptr);
}

// Once the users are counted, a walk by names takes their names from
// memory: all it asks of the database is whether anybody has written it
// since the count (a user the board signs up then is walked by a query).
TEST_F(EnigmaLiveTest, AfterTheCountAWalkAsksOnlyWhetherTheDatabaseChanged) {
  const std::string path = CopyEnigma(dir);
  sqlite3* board = nullptr;  // at work: its log is there to share
  ASSERT_EQ(sqlite3_open(path.c_str(), &board), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(board, "SELECT count(*) FROM user;", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(Open(path));
  ASSERT_EQ(UserSourceCount(), 10);
  std::vector<std::string> asked;
  sqlite3_trace_v2(
      EnigmaBase.db, SQLITE_TRACE_STMT,
      [](unsigned, void* seen, void*, void* sql) {
        static_cast<std::vector<std::string>*>(seen)->push_back(static_cast<const char*>(sql));
        return 0;
      },
      &asked);
  struct Seen {
    int users = 0;
  } seen;
  const NameTest none([](const void* c, const UserNames&) { return ++const_cast<Seen*>(static_cast<const Seen*>(c))->users < 0; },
                      &seen);
  UserWalk w;
  EXPECT_FALSE(WalkUserSource(w, none));
  EXPECT_EQ(seen.users, 10);
  EXPECT_EQ(asked, std::vector<std::string>{"PRAGMA data_version"});
  ASSERT_EQ(sqlite3_exec(board, "INSERT INTO user(user_name) VALUES('newcomer');", nullptr, nullptr, nullptr), SQLITE_OK);
  asked.clear();
  seen.users = 0;
  UserWalk again;
  EXPECT_FALSE(WalkUserSource(again, none));
  EXPECT_EQ(seen.users, 11);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "PRAGMA data_version");
  EXPECT_EQ(asked[1].substr(0, 7), "SELECT ");
  sqlite3_trace_v2(EnigmaBase.db, 0, nullptr, nullptr);
  ResetUserSource();
  sqlite3_close(board);
}

TEST(EnigmaUserTest, LevelBirthDateAndNames) {
  user_bases::ScopedTimeZone utc("UTC");
  // A user of the given id, changed by f.
  auto user = [](std::int64_t id, auto f) {
    EnigmaUser e;
    e.id = id;
    f(e);
    return e;
  };
  struct Case {
    const char* what;
    EnigmaUser e;
    std::uint16_t level;
    const char* birth;
    const char* name;
  } cases[] = {
      {"user 1 is the sysop", user(1, [](EnigmaUser& e) { e.userName = "root"; }), 100, "", "root"},
      {"group sysops", user(6, [](EnigmaUser& e) { e.inSysops = e.inUsers = true; }), 100, "", ""},
      {"group users", user(2, [](EnigmaUser& e) {
         e.userName = "Blitz";
         e.realName = "J\xC3\xBCrgen";
         e.inUsers = true;
       }), 30, "", "J\x81rgen"},
      {"no group", user(3, [](EnigmaUser&) {}), 10, "", ""},
      {"a birth date typed in", user(4, [](EnigmaUser& e) { e.birthDate = "1970-04-12T00:00:00.000+00:00"; }), 10,
       "04-12-70", ""},
      {"typed in west of UTC", user(4, [](EnigmaUser& e) { e.birthDate = "1970-04-11T19:00:00.000-05:00"; }), 10,
       "04-11-70", ""},
      {"the sign-up time", user(7, [](EnigmaUser& e) {
         e.birthDate = "2026-12-25T03:31:41.149+00:00";
         e.accountCreated = "2024-04-01T09:00:00.000+00:00";
       }), 10, "", ""},
      {"the same as the account's creation", user(7, [](EnigmaUser& e) {
         e.birthDate = e.accountCreated = "2024-04-01T00:00:00.000+00:00";
       }), 10, "", ""},
      {"not a date", user(8, [](EnigmaUser& e) { e.birthDate = "soon"; }), 10, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserRecord r;
    EnigmaUserToRecord(c.e, r.View());
    EXPECT_EQ(r.View().Security(), c.level);
    EXPECT_EQ(r.View().BirthDate().str(), c.birth);
    EXPECT_EQ(r.View().Name().str(), c.name);
  }
}

}  // namespace
}  // namespace adapter_test
