// The board at work on its ENiGMA database, in a child process: for tests
// of a door reading the database while the board writes it.
#pragma once

#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace enigma_writer {

using Clock = std::chrono::steady_clock;

inline bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The board at work in a child process until told to stop (a byte on the
// pipe): new users signed up and removed again, logins counted, locations
// changed, all in transactions that hold the write lock a while, and the log
// checkpointed now and then. Its exit status is 0 when every transaction
// went through and there were some.
inline pid_t StartWriter(const std::string& path, int& stopFd, int& readyFd) {
  int stop[2], ready[2];
  if (pipe(stop) != 0 || pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid != 0) {
    close(stop[0]);
    close(ready[1]);
    stopFd = stop[1];
    readyFd = ready[0];
    return pid;
  }
  close(stop[1]);
  close(ready[0]);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(10);
  sqlite3_busy_timeout(db, 5000);
  int done = 0;
  bool told = false;
  const auto until = Clock::now() + std::chrono::seconds(20);
  for (int i = 0; Clock::now() < until; ++i) {
    std::string sql = "BEGIN IMMEDIATE;"
                      "INSERT INTO user(user_name) VALUES('newcomer" + std::to_string(i) + "');"
                      "INSERT INTO user_property(user_id, prop_name, prop_value) "
                      "VALUES(last_insert_rowid(), 'real_name', 'New Comer');"
                      "UPDATE user_property SET prop_value = CAST(prop_value + 1 AS TEXT) "
                      "WHERE prop_name = 'login_count';"
                      "UPDATE user_property SET prop_value = 'Somewhere " + std::to_string(i) + "' "
                      "WHERE prop_name = 'location' AND user_id = 3;"
                      "DELETE FROM user_property WHERE user_id IN (SELECT id FROM user WHERE user_name LIKE 'newcomer%');"
                      "DELETE FROM user WHERE user_name LIKE 'newcomer%';";
    if (!Exec(db, sql.c_str())) _exit(11);
    usleep(2000);  // the write lock held across a pause, as a busy board does
    if (!Exec(db, "COMMIT;")) _exit(12);
    if (i % 20 == 19) Exec(db, "PRAGMA wal_checkpoint(PASSIVE);");
    ++done;
    if (!told) {
      told = write(ready[1], "r", 1) == 1;
    }
    pollfd p{stop[0], POLLIN, 0};
    if (poll(&p, 1, 0) > 0) break;
  }
  sqlite3_close(db);
  _exit(done > 0 ? 0 : 13);
}

// The writer for the lifetime of the object.
class Writer {
 public:
  explicit Writer(const std::string& path) : pid_(StartWriter(path, stopFd_, readyFd_)) {
    char c = 0;
    started_ = pid_ > 0 && read(readyFd_, &c, 1) == 1;
  }
  ~Writer() { Stop(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // True once the first transaction went through.
  bool Started() const { return started_; }
  // Tells the writer to stop and waits for it; its exit status (0: every
  // transaction went through), -1 when it ended otherwise.
  int Stop() {
    if (pid_ <= 0) return status_;
    (void)!write(stopFd_, "s", 1);
    int st = 0;
    status_ = waitpid(pid_, &st, 0) == pid_ && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    pid_ = -1;
    close(stopFd_);
    close(readyFd_);
    return status_;
  }

 private:
  int stopFd_ = -1, readyFd_ = -1;
  pid_t pid_ = -1;
  bool started_ = false;
  int status_ = -1;
};

}  // namespace enigma_writer
