// The host boards' user-base fixtures (the tree's copies in tests/data/boards) for tests: where each base is, what its decoded table
// (expected/*.tsv) says, and the record image the door must read for each
// user of it. A plain table made from a decoded table stands for the TABLE
// kind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/board_fixture.h"
#include "util/cp437.h"
#include "util/user_record.h"

namespace user_bases {

namespace fs = std::filesystem;

inline std::string FixtureDir() { return fixture::BoardFixtures(); }

// One decoded user: column name to value (UTF-8).
using Row = std::map<std::string, std::string>;

inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    std::size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

inline std::vector<Row> ReadTsv(const std::string& path) {
  std::vector<Row> rows;
  std::istringstream in(fixture::ReadBytes(path));
  std::string line;
  std::vector<std::string> header;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f = SplitTabs(line);
    if (header.empty()) {
      header = f;
      continue;
    }
    Row r;
    for (std::size_t i = 0; i < header.size(); ++i) r[header[i]] = i < f.size() ? f[i] : "";
    rows.push_back(r);
  }
  return rows;
}

struct Base {
  const char* name;
  const char* file;               // below FixtureDir(), or the table made from tsv
  const char* tsv;                // below FixtureDir()/expected
  std::set<std::string> unlisted; // states the board does not count
  bool table = false;             // a TABLE made from the tsv, all of its rows
};

inline const std::vector<Base>& Bases() {
  static const std::vector<Base> kBases = {
      {"Synchronet 3.22a user.tab", "synchronet/v3.22a-user.tab/user.tab", "synchronet-v3.22a-user.tab.tsv",
       {"deleted", "inactive"}},
      {"Synchronet 3.19b user.dat", "synchronet/v3.19b-user.dat/user.dat", "synchronet-v3.19b-user.dat.tsv",
       {"deleted", "inactive"}},
      {"Synchronet 3.19b upgraded user.tab", "synchronet/v3.19b-upgraded-user.tab/user.tab",
       "synchronet-v3.19b-upgraded-user.tab.tsv", {"deleted", "inactive"}},
      {"Mystic 1.10 users.dat", "mystic-1.10a38/users.dat", "mystic-1.10a38-users.dat.tsv", {"deleted"}},
      {"ENiGMA 0.5.0 user.sqlite3", "enigma-0.5.0-beta/user.sqlite3", "enigma-0.5.0-beta-user.sqlite3.tsv", {}},
      {"a plain table", "users.tsv", "mystic-1.10a38-users.dat.tsv", {}, true},
  };
  return kBases;
}

// The table of a decoded base in the TABLE layout: its columns renamed, the
// board's own columns (rec, state, zip) left for the door to ignore.
inline std::string TableOf(const std::vector<Row>& rows) {
  static const std::pair<const char*, const char*> kColumns[] = {
      {"rec", "rec"}, {"state", "state"}, {"real_name", "name"}, {"alias", "handle"},
      {"location", "location"}, {"home_phone", "voice_phone"}, {"data_phone", "data_phone"},
      {"address", "address1"}, {"zip", "address2"}, {"sex", "sex"}, {"birth", "birth_date"},
      {"first_on", "first_call"}, {"last_on", "last_call"}, {"calls", "calls"}, {"level", "level"},
      {"uploads", "uploads"}, {"upload_kb", "upload_kb"}, {"downloads", "downloads"},
      {"download_kb", "download_kb"}};
  std::string out;
  for (const auto& [from, to] : kColumns) out += std::string(out.empty() ? "" : "\t") + to;
  out += "\r\n";  // CR LF, as a board on DOS or Windows may write it
  for (const Row& r : rows) {
    std::string line;
    for (const auto& [from, to] : kColumns) line += std::string(line.empty() ? "" : "\t") + r.at(from);
    out += line + "\r\n";
  }
  return out;
}

// Copies the base into dir (the fixtures are never written, not even by
// SQLite's log files); the path of the copy.
inline std::string CopyBase(const Base& b, const std::string& dir) {
  const std::string to = dir + "/" + fs::path(b.file).filename().string();
  if (b.table) fixture::WriteBytes(to, TableOf(ReadTsv(FixtureDir() + "/expected/" + b.tsv)));
  else fs::copy_file(FixtureDir() + "/" + b.file, to, fs::copy_options::overwrite_existing);
  return to;
}

// The rows of a base the door lists, in order.
inline std::vector<Row> ListedRows(const Base& b) {
  std::vector<Row> out;
  for (const Row& r : ReadTsv(FixtureDir() + "/expected/" + b.tsv))
    if (!b.unlisted.count(r.at("state"))) out.push_back(r);
  return out;
}

// YYYY-MM-DD... as MM-DD-YY, and its hh:mm (the stamps of the fixtures are
// all in UTC: the tests read them with TZ=UTC).
inline std::string RecordDateOf(const std::string& s) {
  return s.size() < 10 ? "" : s.substr(5, 2) + "-" + s.substr(8, 2) + "-" + s.substr(2, 2);
}
inline std::string RecordTimeOf(const std::string& s) { return s.size() < 16 ? "" : s.substr(11, 5); }

// ENiGMA stores the sign-up time as the birth date of a caller who gave
// none (user 7): the door shows no birth date then.
inline bool SignUpTimeAsBirthDate(const Base& b, const Row& r) {
  return std::string(b.name).starts_with("ENiGMA") && r.at("rec") == "7";
}

// The record image the door must read for the row.
inline UserRecord ExpectedRecord(const Base& b, const Row& r) {
  UserRecord rec;
  UserView u = rec.View();
  auto cp = [&](const char* column) { return Utf8ToCp437(r.at(column)); };
  u.SetName(r.at("real_name").empty() ? cp("alias") : cp("real_name"));
  u.SetHandle(cp("alias"));
  u.SetLocation(cp("location"));
  u.SetAddress1(cp("address"));
  u.SetAddress2(cp("zip"));
  u.SetVoicePhone(cp("home_phone"));
  u.SetDataPhone(cp("data_phone"));
  const std::string& sex = r.at("sex");
  u.SetSex(sex == "M" ? 1 : sex == "F" ? 2 : 0);
  u.SetBirthDate(SignUpTimeAsBirthDate(b, r) ? "" : RecordDateOf(r.at("birth")));
  u.SetFirstCallDate(RecordDateOf(r.at("first_on")));
  u.SetLastCallDate(RecordDateOf(r.at("last_on")));
  u.SetLastCallTime(RecordTimeOf(r.at("last_on")));
  u.SetTimesCalled(std::stoi(r.at("calls")));
  u.SetSecurity(static_cast<std::uint16_t>(std::stoi(r.at("level"))));
  u.SetUploads(std::stoi(r.at("uploads")));
  u.SetUploadsK(std::stoi(r.at("upload_kb")));
  u.SetDownloads(std::stoi(r.at("downloads")));
  u.SetDownloadsK(std::stoi(r.at("download_kb")));
  return rec;
}

// Runs with TZ set to the zone given, then back as it was.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace user_bases
