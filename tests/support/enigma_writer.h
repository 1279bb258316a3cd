// The board at work on its ENiGMA database, in a child process: for tests
// of a door reading the database while the board writes it.
#pragma once

#include <poll.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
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

// The board in a child process holding the database open, idle, after one
// transaction that signed up a user ("walonly", real name "Wal Only") and
// stays in the write-ahead log: the files a running board keeps beside its
// database. Stopped with crash true, it ends without closing, as a board
// that died leaves them; else it closes the database as a board does.
class IdleBoard {
 public:
  explicit IdleBoard(const std::string& path) {
    int stop[2], ready[2];
    if (pipe(stop) != 0 || pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(stop[1]);
      close(ready[0]);
      sqlite3* db = nullptr;
      if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(10);
      const bool ok = Exec(db, "PRAGMA wal_autocheckpoint = 0;"
                               "BEGIN IMMEDIATE;"
                               "INSERT INTO user(user_name) VALUES('walonly');"
                               "INSERT INTO user_property(user_id, prop_name, prop_value) "
                               "VALUES(last_insert_rowid(), 'real_name', 'Wal Only');"
                               "COMMIT;");
      (void)!write(ready[1], ok ? "r" : "f", 1);
      char how = 0;
      (void)!read(stop[0], &how, 1);
      if (how == 'c') _exit(0);  // died: nothing closed, nothing checkpointed
      sqlite3_close(db);
      _exit(0);
    }
    close(stop[0]);
    close(ready[1]);
    stopFd_ = stop[1];
    char c = 0;
    ready_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'r';
    close(ready[0]);
  }
  ~IdleBoard() { Stop(false); }
  IdleBoard(const IdleBoard&) = delete;
  IdleBoard& operator=(const IdleBoard&) = delete;

  // True once its user is in the log and it idles.
  bool Ready() const { return ready_; }
  void Stop(bool crash) {
    if (pid_ <= 0) return;
    (void)!write(stopFd_, crash ? "c" : "s", 1);
    int st = 0;
    waitpid(pid_, &st, 0);
    close(stopFd_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stopFd_ = -1;
  bool ready_ = false;
};

// A directory as a listing: each entry's name, size, owner, group, mode and
// modification time, one a line, in name order; what a reader must leave as
// it found.
inline std::string Listing(const std::string& dir) {
  std::map<std::string, std::string> lines;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0) continue;
    lines[e.path().filename().string()] =
        std::to_string(st.st_size) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
        std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
        std::to_string(st.st_mtim.tv_nsec);
  }
  std::string out;
  for (const auto& [name, line] : lines) out += name + " " + line + "\n";
  return out;
}

}  // namespace enigma_writer
