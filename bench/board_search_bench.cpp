// The door's search and first screen on every kind of user base at scale,
// measured from outside: the real vok_user on a board from make_board, its
// caller on a socket pair read as fast as the door sends. For each base, at
// 32,767 and at 100,000 users: exec to the bar menu at the caller (the first
// screen), exec to the user total there (drawn once the users are counted,
// after the bar), and the time from the Enter of a search for a name that matches
// nobody to "[NOT FOUND]" at the caller, against `grep -c` of the same text
// over the same file (for ENiGMA the `sqlite3` tool's LIKE count of the real
// names), run right after each door, in the same run.
//
// The bases are written the way each board writes them, from the fixture
// records of tests/data/boards: each user a copy of a fixture user's record
// with its names (and password) replaced; every tenth user deleted and, on
// Synchronet, every twenty-fifth inactive, with the fixture's own deleted
// and inactive records' flags; USERS.BBS records in the door's own layout;
// the table in the layout a board's export writes; ENiGMA's tables with the
// properties its users have.
//
//   board_search_bench [RUNS [KIND...]]  Markdown for BENCHMARKS.md on standard output
//   board_search_bench --write DIR N     only writes the bases of N users into DIR
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "util/byte_image.h"
#include "util/user_record.h"

namespace fs = std::filesystem;

namespace {

using bench::ChildSeconds;
using bench::Median;
using bench::Now;
using bench::ProgramDir;
using bench::Slurp;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "board_search_bench: %s\n", why.c_str());
  std::exit(1);
}

void Spill(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) Fail("cannot write " + p.string());
}

// The tree this program was built from (its source file names it).
fs::path Fixtures() { return fs::path(__FILE__).parent_path().parent_path() / "tests/data/boards"; }

std::string Name(int i) {
  char name[36];
  std::snprintf(name, sizeof name, "Member %06d Surname", i);
  return name;
}
// Built with append: GCC 12 warns falsely of overlapping copies in
// "literal" + std::to_string() once inlined.
std::string Handle(int i) { return std::string("Handle").append(std::to_string(i)); }
std::string Password(int i) { return std::string("pw").append(std::to_string(i * 7919)); }
bool Deleted(int i) { return i % 10 == 9; }
bool Inactive(int i) { return i % 25 == 12; }

// Synchronet 3.22's user.tab: the fixture's first user, its deleted (#5)
// and inactive (#8) users' MISC, fields 1, 2 and 47 replaced.
void WriteUserTab(const fs::path& file, int n) {
  const std::string fx = Slurp(Fixtures() / "synchronet/v3.22a-user.tab/user.tab");
  auto fields = [&](int rec) {
    std::vector<std::string> f;
    std::string line = fx.substr(static_cast<std::size_t>(rec) * 1000, 999);
    while (!line.empty() && line.back() == '\t') line.pop_back();
    std::size_t at = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    f.resize(68);
    return f;
  };
  const std::vector<std::string> tmpl = fields(0);
  const std::string deleted = fields(4)[16], inactive = fields(7)[16];
  std::string out;
  out.reserve(static_cast<std::size_t>(n) * 1000);
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> f = tmpl;
    f[0] = std::to_string(i + 1);
    f[1] = Handle(i);
    f[2] = Name(i);
    f[47] = Password(i);
    if (Deleted(i)) f[16] = deleted;
    else if (Inactive(i)) f[16] = inactive;
    std::string line;
    for (const std::string& v : f) line += v + "\t";
    line.resize(999, '\t');
    out += line + "\n";
  }
  Spill(file, out);
}

// Synchronet 3.1x's user.dat: the fixture's first record, alias, name,
// password and MISC replaced, each padded with ETX as the board pads them.
void WriteUserDat(const fs::path& file, int n) {
  const std::string fx = Slurp(Fixtures() / "synchronet/v3.19b-user.dat/user.dat");
  const std::string tmpl = fx.substr(0, 834), deleted = fx.substr(9 * 834 + 538, 8),
                    inactive = fx.substr(6 * 834 + 538, 8);
  auto put = [](std::string& r, std::size_t off, std::size_t len, const std::string& v) {
    std::string field = v.substr(0, len);
    field.resize(len, '\x03');
    r.replace(off, len, field);
  };
  std::string out;
  out.reserve(static_cast<std::size_t>(n) * 834);
  for (int i = 0; i < n; ++i) {
    std::string r = tmpl;
    put(r, 0, 25, Handle(i));
    put(r, 25, 25, Name(i));
    put(r, 610, 40, Password(i));
    if (Deleted(i)) r.replace(538, 8, deleted);
    else if (Inactive(i)) r.replace(538, 8, inactive);
    out += r;
  }
  Spill(file, out);
}

// Mystic 1.10's users.dat: the fixture's first record, handle, real name and
// password replaced; the deleted flag as the board sets it.
void WriteMystic(const fs::path& file, int n) {
  const std::string fx = Slurp(Fixtures() / "mystic-1.10a38/users.dat");
  std::string out;
  out.reserve(static_cast<std::size_t>(n) * 1536);
  for (int i = 0; i < n; ++i) {
    std::vector<std::uint8_t> r(fx.begin(), fx.begin() + 1536);
    image::SetI32(r.data(), 0, i + 1);
    image::SetStr<30>(r.data(), 8, Handle(i));
    image::SetStr<30>(r.data(), 39, Name(i));
    image::SetStr<15>(r.data(), 70, Password(i));
    if (Deleted(i)) image::SetI32(r.data(), 4, image::GetI32(r.data(), 4) | 0x04);
    out.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  Spill(file, out);
}

// USERS.BBS: records in the door's own layout.
void WriteUsersBbs(const fs::path& file, int n) {
  std::string out;
  out.reserve(static_cast<std::size_t>(n) * kUserRecordSize);
  std::vector<std::uint8_t> rec(kUserRecordSize);
  for (int i = 0; i < n; ++i) {
    std::fill(rec.begin(), rec.end(), 0);
    UserView u(rec.data());
    u.SetName(Name(i));
    u.SetHandle(Handle(i));
    u.SetLocation("Harbour City");
    u.SetSecurity(10);
    u.SetFirstCallDate("01-02-94");
    u.SetLastCallDate("03-17-96");
    out.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  }
  Spill(file, out);
}

// A plain table as a board's export writes it, the fixture's first user's
// other fields on every row.
void WriteTable(const fs::path& file, int n) {
  std::string out =
      "name\thandle\tlocation\tvoice_phone\taddress1\taddress2\tsex\tbirth_date\tfirst_call\tlast_call\tcalls\t"
      "level\tuploads\tupload_kb\tdownloads\tdownload_kb\n";
  for (int i = 0; i < n; ++i)
    out += Name(i) + "\t" + Handle(i) +
           "\tPortland, OR\t503-555-0101\t12 Harbor Rd\t97201\tM\t1970-04-12\t1996-03-01T19:00:00\t"
           "2026-12-24T21:15:00\t1234\t255\t45\t46080\t310\t256000\n";
  Spill(file, out);
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// ENiGMA's tables with the properties its users have, its indexes, in its
// write-ahead log mode, checkpointed.
void WriteEnigma(const fs::path& file, int n) {
  fs::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::exit(1);
  bool ok = Exec(db, "PRAGMA journal_mode=WAL;") &&
            Exec(db, "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL, UNIQUE(user_name));"
                     "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, "
                     "prop_value VARCHAR, UNIQUE(user_id, prop_name), "
                     "FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE);"
                     "CREATE INDEX user_property_id_and_name_index0 ON user_property (user_id, prop_name);"
                     "CREATE TABLE user_group_member (group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL, "
                     "UNIQUE(group_name, user_id));"
                     "BEGIN;");
  sqlite3_stmt *user = nullptr, *prop = nullptr, *group = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO user(id, user_name) VALUES(?, ?)", -1, &user, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "INSERT INTO user_property VALUES(?, ?, ?)", -1, &prop, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "INSERT INTO user_group_member VALUES('users', ?)", -1, &group, nullptr) == SQLITE_OK;
  const std::string hash(128, 'a'), salt(64, 'b');
  for (int i = 0; ok && i < n; ++i) {
    const std::string handle = Handle(i);
    sqlite3_bind_int(user, 1, i + 1);
    sqlite3_bind_text(user, 2, handle.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(user) == SQLITE_DONE;
    sqlite3_reset(user);
    const std::pair<const char*, std::string> props[] = {
        {"account_created", "1996-03-01T19:00:00.000+00:00"}, {"account_status", "2"}, {"affiliation", ""},
        {"birthdate", "1970-04-12T00:00:00.000+00:00"}, {"dl_total_bytes", "262144000"}, {"dl_total_count", "310"},
        {"email_address", "member@example.org"}, {"last_login_timestamp", "2026-12-24T21:15:00.000+00:00"},
        {"location", "Harbour City"}, {"login_count", "1234"}, {"message_area_tag", "local_general"},
        {"message_conf_tag", "local"}, {"newscan_min_timestamp", "1996-03-01T19:00:00.000+00:00"},
        {"post_count", "812"}, {"pw_hash_params", "{\"iterations\":210000,\"digest\":\"sha512\"}"},
        {"pw_pbkdf2_dk", hash}, {"pw_pbkdf2_salt", salt}, {"real_name", Name(i)}, {"sex", "M"},
        {"term_height", "25"}, {"term_width", "80"}, {"theme_id", "luciano_blocktronics"},
        {"ul_total_bytes", "47185920"}, {"ul_total_count", "45"}, {"web_address", ""}};
    for (const auto& [name, value] : props) {
      sqlite3_bind_int(prop, 1, i + 1);
      sqlite3_bind_text(prop, 2, name, -1, SQLITE_STATIC);
      sqlite3_bind_text(prop, 3, value.c_str(), -1, SQLITE_TRANSIENT);
      ok = ok && sqlite3_step(prop) == SQLITE_DONE;
      sqlite3_reset(prop);
    }
    sqlite3_bind_int(group, 1, i + 1);
    ok = ok && sqlite3_step(group) == SQLITE_DONE;
    sqlite3_reset(group);
  }
  sqlite3_finalize(user);
  sqlite3_finalize(prop);
  sqlite3_finalize(group);
  ok = ok && Exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
  sqlite3_close(db);
  if (!ok) {
    std::fprintf(stderr, "board_search_bench: the ENiGMA database was not written\n");
    std::exit(1);
  }
}


struct Kind {
  const char* name;
  const char* file;
  void (*write)(const fs::path&, int);
  bool database;
};

const Kind kKinds[] = {
    {"RA USERS.BBS", "USERS.BBS", WriteUsersBbs, false},
    {"Synchronet user.tab", "user.tab", WriteUserTab, false},
    {"Synchronet user.dat", "user.dat", WriteUserDat, false},
    {"Mystic users.dat", "users.dat", WriteMystic, false},
    {"plain table", "users.tsv", WriteTable, false},
    {"ENiGMA user.sqlite3", "user.sqlite3", WriteEnigma, true},
};

// The users the board counts among n written.
int Listed(const Kind& k, int n) {
  if (k.database || std::string(k.file) == "USERS.BBS" || std::string(k.file) == "users.tsv") return n;
  int c = 0;
  const bool synchronet = std::string(k.file).rfind("user.", 0) == 0;
  for (int i = 0; i < n; ++i) c += !Deleted(i) && !(synchronet && Inactive(i));
  return c;
}

double Reference(const fs::path& file, bool database, const std::string& text) {
  if (!database) return ChildSeconds({"grep", "-c", text, file.string()});
  return ChildSeconds({"sqlite3", file.string(),
                       "SELECT count(*) FROM user_property WHERE prop_name = 'real_name' AND prop_value LIKE '%" +
                           text + "%'"});
}

void RunTool(const std::vector<std::string>& args) {
  if (!bench::RunQuietly(args)) Fail("make_board failed");
}

// One door on a board whose VOK_USER.CFG names the base, its caller on a
// socket pair.
struct Door {
  pid_t pid = -1;
  int sock = -1;
  std::string received;
};

bool Drain(Door& d, int ms) {
  pollfd p{d.sock, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return true;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(d.sock, buf, sizeof buf);
    if (n > 0) {
      d.received.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    return n != 0;
  }
}

// Reads until text arrives after from; the time it did, or a negative one.
double WaitFor(Door& d, const std::string& text, std::size_t from, double timeout = 30) {
  const double end = Now() + timeout;
  for (;;) {
    if (d.received.find(text, from) != std::string::npos) return Now();
    if (d.received.size() > from + text.size()) from = d.received.size() - text.size();
    if (Now() > end || !Drain(d, 5)) return -1;
  }
}

void Quiet(Door& d, int ms) {
  for (std::size_t had = SIZE_MAX; had != d.received.size();) {
    had = d.received.size();
    Drain(d, ms);
  }
}

Door Launch(const fs::path& work, const fs::path& base, bool directory, double& started) {
  static int runs = 0;
  const fs::path node = work / ("node" + std::to_string(++runs)), board = work / ("board" + std::to_string(runs));
  fs::create_directories(node);
  fs::create_directories(board);
  Spill(board / "board.txt",
        "config.multinode=0\nexitinfo.timelimit=600\nexitinfo.statuspage=0\nexitinfo.baud=38400\n"
        "user.name=Bench Caller\nuser.security=10\nuser.ansi=1\nuser.avatar=0\n"
        "language.1.name=English\nlanguage.1.file=ENGLISH.RAL\n");
  RunTool({(ProgramDir() / "make_board").string(), (board / "board.txt").string(), node.string(), board.string()});
  const fs::path door = work / "door";
  if (!fs::exists(door / "vok_user")) {
    fs::create_directories(door);
    fs::copy_file(ProgramDir() / "vok_user", door / "vok_user");
    for (const auto& e : fs::directory_iterator(ProgramDir()))
      if (e.path().filename().string().rfind("VOK_USER.", 0) == 0) fs::copy_file(e.path(), door / e.path().filename());
  }
  Spill(door / "VOK_USER.CFG", (directory ? base.parent_path() : base).string() + "\r\n100\r\nN\r\n7\r\n-= pRIVATE =-\r\n0\r\n");
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) Fail("socketpair");
  Door d;
  started = Now();
  d.pid = fork();
  if (d.pid == 0) {
    const int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    dup2(sv[1], 3);
    if (chdir(node.c_str()) != 0) _exit(126);
    setenv("RA", board.c_str(), 1);
    setenv("FOSSIL_COM1", "cp437:fd:3", 1);  // a CP437 caller: start-up does not ask
    unsetenv("DOLK_TICK_SCALE");
    unsetenv("DOLK_MONITOR_SOCKET");
    const std::string exe = (door / "vok_user").string();
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sv[1]);
  d.sock = sv[0];
  fcntl(d.sock, F_SETFL, O_NONBLOCK);
  return d;
}

void Send(Door& d, const std::string& keys) {
  if (write(d.sock, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) Fail("send");
}

void Stop(Door& d) {
  kill(d.pid, SIGTERM);
  for (int i = 0; i < 2000; ++i) {
    Drain(d, 1);
    if (waitpid(d.pid, nullptr, WNOHANG) == d.pid) {
      close(d.sock);
      return;
    }
  }
  kill(d.pid, SIGKILL);
  waitpid(d.pid, nullptr, 0);
  close(d.sock);
}

struct Result {
  const Kind* kind;
  int users;
  double bytes, screen, total, search, reference;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> sizes = {32767, 100000};
  if (argc > 3 && std::string(argv[1]) == "--write") {
    fs::create_directories(argv[2]);
    for (const Kind& k : kKinds) k.write(fs::path(argv[2]) / k.file, std::atoi(argv[3]));
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
  char tmpl[] = "/tmp/vok_board_search.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path work = tmpl;
  const std::string miss = "Zebra";
  const std::string bar = " [BACK] [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]";
  std::vector<Result> results;
  for (const Kind& k : kKinds) {
    if (!only.empty() && std::find(only.begin(), only.end(), k.file) == only.end()) continue;
    for (int n : sizes) {
      const fs::path dir = work / "base";
      fs::remove_all(dir);
      fs::create_directories(dir);
      const fs::path file = dir / k.file;
      k.write(file, n);
      const std::string count = std::to_string(Listed(k, n));
      std::vector<double> screen, total, search, reference;
      for (int r = 0; r <= runs; ++r) {
        double started = 0;
        Door d = Launch(work, file, std::string(k.file) == "USERS.BBS", started);
        const double atBar = WaitFor(d, bar, 0);
        if (atBar < 0) Fail(std::string(k.name) + ": no bar menu");
        // The count fills in once known; then SEARCH (five to the right).
        const double counted = WaitFor(d, count, 0);
        if (counted < 0) Fail(std::string(k.name) + ": no count " + count);
        Quiet(d, 30);
        Send(d, "\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\r");
        if (WaitFor(d, "NAME TO SEARCH FOR", 0) < 0) Fail("no search prompt");
        Quiet(d, 30);
        Send(d, miss);
        Quiet(d, 30);
        const std::size_t from = d.received.size();
        const double enter = Now();
        Send(d, "\r");
        const double found = WaitFor(d, "[NOT FOUND]", from);
        if (found < 0) Fail(std::string(k.name) + ": no [NOT FOUND]");
        Stop(d);
        const double ref = Reference(file, k.database, miss);
        if (r == 0) continue;  // warming run
        screen.push_back(atBar - started);
        total.push_back(counted - started);
        search.push_back(found - enter);
        reference.push_back(ref);
      }
      results.push_back({&k, n, static_cast<double>(fs::file_size(file)), Median(screen), Median(total),
                         Median(search), Median(reference)});
      fs::remove_all(dir);
    }
  }
  fs::remove_all(work);

  static std::ostream out(std::cout.rdbuf());
  char line[640];
  out << "| Base | users (file size) | first screen: exec to the bar | exec to the user total | "
         "search, no match: Enter to [NOT FOUND] | reference, same text | door / reference | target |\n"
      << "|---|---|---|---|---|---|---|---|\n";
  bool ok = true;
  for (const Result& r : results) {
    const double target = r.kind->database ? 0.5 : 0.3, ratio = r.search / r.reference;
    const bool met = ratio <= target && r.screen <= 0.005;
    ok = ok && met;
    std::snprintf(line, sizeof line,
                  "| %s | %d (%.1f MB) | %.2f ms | %.2f ms | %.2f ms | %.2f ms (%s) | %.2f%s | <= %.1f; screen <= 5 ms |\n",
                  r.kind->name, r.users, r.bytes / 1e6, r.screen * 1e3, r.total * 1e3, r.search * 1e3, r.reference * 1e3,
                  r.kind->database ? "sqlite3 LIKE" : "grep -c", ratio, met ? "" : " **missed**", target);
    out << line;
  }
  std::snprintf(line, sizeof line,
                "\nMedians of %d runs after a warming one, each a fresh door; the reference runs right after each "
                "door, its time from fork to exit.\n",
                runs);
  out << line;
  out.flush();
  return ok ? 0 : 1;
}
