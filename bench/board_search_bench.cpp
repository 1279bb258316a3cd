// The door's search on other boards' user bases at scale: 32,767 users in a
// Synchronet user.tab and user.dat, a Mystic users.dat, a plain table and
// an ENiGMA SQLite database, written here in each board's layout. For each:
// the time to open the base (the users it lists learnt once), SearchList
// for a name fragment that matches nobody (every user read and compared)
// and the information screen's walk to the last user, against `grep -c` for
// the same text on the same file, and for ENiGMA the `sqlite3` command-line
// tool counting the same text with LIKE on the same database, in the same
// run.
//
// The door's code runs in this process on the real files, its text device
// sending an ANSI caller's bytes to a link that discards them, on a fake
// clock; the reference programs run as child processes, timed from fork to
// exit. Medians of several runs after one warming run, the files in the page
// cache for all.
//
//   board_search_bench [RUNS [FILE...]]  Markdown for BENCHMARKS.md on standard output;
//                                    with FILEs (user.tab, users.tsv, ...) only those bases
//   board_search_bench --write DIR   only writes the bases into DIR (to look at, or profile)
#include <sched.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/search_rig.h"
#include "util/byte_image.h"

namespace fs = std::filesystem;

namespace {

using bench::ChildSeconds;
using bench::DoorRig;
using bench::Median;

constexpr int kUsers = 32767;

std::string Name(int i) {
  char name[36];
  std::snprintf(name, sizeof name, "Member %06d Surname", i);
  return name;
}
// Built with append: GCC 12 warns falsely of overlapping copies in
// "literal" + std::to_string() once inlined.
std::string Handle(int i) { return std::string("Handle").append(std::to_string(i)); }
std::string Password(int i) { return std::string("pw").append(std::to_string(i * 7919)); }

void WriteUserTab(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < kUsers; ++i) {
    const std::string f[] = {
        std::to_string(i + 1), Handle(i), Name(i), std::string("H").append(std::to_string(i % 1000000)), "", "127.0.0.1",
        "localhost", "", "12 Harbor Rd", "Harbour City", "97201", "503-555-0101", "19700412", "M", "",
        "Telnet", "4", "0", "0", "0", "0", "", "default", "zip", "Z", "local-general", "uploads", "",
        "20261224T211500Z", "20261224T211500Z", "20261224T211500Z", "19960301T190000Z", "1234", "1", "100", "0",
        "10", "5", "0", "0", "0", "0", "47185920", "45", "262144000", "310", "0", Password(i),
        "20261224T211500Z", "50", "", "", "", "", "", "", "0", "0", "0", "0", "", "0", "0", "", "", "0", "0", ""};
    std::string line;
    for (const std::string& v : f) line += v + "\t";
    line.resize(999, '\t');
    out << line << '\n';
  }
}

void WriteUserDat(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string rec;
  auto put = [&](std::size_t off, const std::string& v) {
    std::copy(v.begin(), v.end(), rec.begin() + static_cast<std::ptrdiff_t>(off));
  };
  for (int i = 0; i < kUsers; ++i) {
    rec.assign(834, '\x03');
    put(0, Handle(i));
    put(25, Name(i));
    put(246, "12 Harbor Rd");
    put(276, "Harbour City");
    put(326, "503-555-0101");
    put(338, "04/12/70");
    put(354, "6a0f1c6c");
    put(362, "3137514a");
    put(388, "1234");
    put(445, "47185920");
    put(455, "45");
    put(460, "262144000");
    put(470, "310");
    put(497, "50");
    put(537, "M");
    put(538, "00000004");
    put(610, Password(i));
    out << rec;
  }
}

void WriteMystic(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::vector<std::uint8_t> rec(1536);
  auto str = [&](std::size_t off, const std::string& v) { image::SetStr<30>(rec.data(), off, v); };
  for (int i = 0; i < kUsers; ++i) {
    std::fill(rec.begin(), rec.end(), 0);
    image::SetI32(rec.data(), 0, i + 1);
    str(8, Handle(i));
    str(39, Name(i));
    image::SetStr<15>(rec.data(), 70, Password(i));
    str(86, "12 Harbor Rd");
    image::SetStr<25>(rec.data(), 117, "Harbour City");
    image::SetStr<15>(rec.data(), 153, "503-555-0101");
    image::SetI32(rec.data(), 185, 2440689);
    rec[189] = 'M';
    image::SetI16(rec.data(), 921, 50);
    image::SetU32(rec.data(), 1044, 0x20610000u);
    image::SetU32(rec.data(), 1048, 0x5D98AA60u);
    image::SetI32(rec.data(), 1052, 1234);
    image::SetU16(rec.data(), 1058, 310);
    image::SetI32(rec.data(), 1062, 256000);
    image::SetI32(rec.data(), 1070, 45);
    image::SetI32(rec.data(), 1074, 46080);
    out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
  }
}

void WriteTable(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "name\thandle\tlocation\tvoice_phone\taddress1\tsex\tbirth_date\tfirst_call\tlast_call\tcalls\tlevel\t"
         "uploads\tupload_kb\tdownloads\tdownload_kb\n";
  for (int i = 0; i < kUsers; ++i)
    out << Name(i) << '\t' << Handle(i) << "\tHarbour City\t503-555-0101\t12 Harbor Rd\tM\t1970-04-12\t"
        << "1996-03-01T19:00:00Z\t2026-12-24T21:15:00Z\t1234\t50\t45\t46080\t310\t256000\n";
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// ENiGMA's tables with the properties its users have, its indexes, in its
// write-ahead log mode, checkpointed.
void WriteEnigma(const fs::path& file) {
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
  for (int i = 0; ok && i < kUsers; ++i) {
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

// The reference for a text: grep -c on the file, or for the database the
// sqlite3 tool's LIKE count over the real names.
double Reference(const fs::path& file, bool database, const std::string& text) {
  if (!database) return bench::GrepSeconds(text, file);
  return ChildSeconds({"sqlite3", file.string(),
                       "SELECT count(*) FROM user_property WHERE prop_name = 'real_name' AND prop_value LIKE '%" +
                           text + "%'"});
}

struct Base {
  const char* name;
  const char* file;
  void (*write)(const fs::path&);
  bool database;
};

const Base kBases[] = {
    {"Synchronet user.tab", "user.tab", WriteUserTab, false},
    {"Synchronet user.dat (3.1x)", "user.dat", WriteUserDat, false},
    {"Mystic users.dat", "users.dat", WriteMystic, false},
    {"plain table", "users.tsv", WriteTable, false},
    {"ENiGMA user.sqlite3", "user.sqlite3", WriteEnigma, true},
};

struct Result {
  const Base* base;
  double bytes, open, search, find, refMiss, refLast;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--write") {
    fs::create_directories(argv[2]);
    for (const Base& b : kBases) b.write(fs::path(argv[2]) / b.file);
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // One processor for this program and the references it starts: a shared
  // machine's processors differ, and the ratios should not depend on where
  // each program happened to run.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  char tmpl[] = "/tmp/vok_board_search.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path work = tmpl;
  static std::ostream out(std::cout.rdbuf());  // std::cout is the door's
  const std::string miss = "Zebra", last = Name(kUsers - 1);
  std::vector<Result> results;
  const std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
  for (const Base& b : kBases) {
    if (!only.empty() && std::find(only.begin(), only.end(), b.file) == only.end()) continue;
    const fs::path file = work / b.file;
    b.write(file);
    std::vector<double> open, search, find, refMiss, refLast;
    for (int r = 0; r <= runs; ++r) {
      DoorRig rig(file);
      if (UserList.RecordCount != kUsers) {
        std::fprintf(stderr, "board_search_bench: %s lists %d users\n", b.name, UserList.RecordCount);
        return 1;
      }
      Search.SearchText = miss.c_str();
      const double s = rig.Time(SearchList);
      rig.keyboard.Type("\r");  // the information screen waits for Enter
      Search.SearchText = last.c_str();
      const double f = rig.Time(ShowUserInfo);
      if (UserInfo.FindStatus != kFindMatched) {
        std::fprintf(stderr, "board_search_bench: the last user of %s was not found\n", b.name);
        return 1;
      }
      const double rm = Reference(file, b.database, miss), rl = Reference(file, b.database, last);
      if (r == 0) continue;  // warming run
      open.push_back(rig.openSeconds);
      search.push_back(s);
      find.push_back(f);
      refMiss.push_back(rm);
      refLast.push_back(rl);
    }
    results.push_back({&b, static_cast<double>(fs::file_size(file)), Median(open), Median(search), Median(find),
                       Median(refMiss), Median(refLast)});
    fs::remove(file);
    std::error_code ec;
    fs::remove(file.string() + "-wal", ec);
    fs::remove(file.string() + "-shm", ec);
  }
  fs::remove_all(work);

  constexpr double kTarget = 1.3;
  bool ok = true;
  char line[640];
  out << "| Base, 32,767 users (file size) | open: the users learnt | SearchList, no match | reference, same text "
         "| ratio | FindExact walk to the last user | reference, same name | ratio |\n"
      << "|---|---|---|---|---|---|---|---|\n";
  for (const Result& r : results) {
    const double rs = r.search / r.refMiss, rf = r.find / r.refLast;
    ok = ok && rs <= kTarget && rf <= kTarget;
    std::snprintf(line, sizeof line, "| %s (%.1f MB) | %.2f ms | %.2f ms | %.2f ms (%s) | %.2f%s | %.2f ms | %.2f ms | %.2f%s |\n",
                  r.base->name, r.bytes / 1e6, r.open * 1e3, r.search * 1e3, r.refMiss * 1e3,
                  r.base->database ? "sqlite3 LIKE" : "grep -c", rs, rs <= kTarget ? "" : " **missed**",
                  r.find * 1e3, r.refLast * 1e3, rf, rf <= kTarget ? "" : " **missed**");
    out << line;
  }
  std::snprintf(line, sizeof line,
                "\nMedians of %d runs, this program and the references on one processor. The references include "
                "starting their process. Target: the door's walk within 1.3 times the reference's time (no more "
                "than 30%% slower).\n",
                runs);
  out << line;
  out.flush();
  return ok ? 0 : 1;
}
