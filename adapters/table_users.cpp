// The plain user table.
#include "adapters/table_users.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "adapters/user_fields.h"
#include "kit/services/log.h"
#include "util/cp437.h"
#include "util/text.h"

TableBaseState TableBase;

namespace {

constexpr std::array<std::string_view, kTableColumns> kNames = {
    "name", "handle", "location", "voice_phone", "data_phone", "address1", "address2", "address3", "sex",
    "birth_date", "first_call", "last_call", "calls", "level", "uploads", "downloads", "upload_kb",
    "download_kb",
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The fields of a row at the positions the layout asks for.
struct RowFields {
  std::array<std::string_view, kTableColumns> f{};
  RowFields(std::string_view row, const TableLayout& layout) {
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    // One pass over the bytes up to the last column read: the fields are
    // short, so a byte loop beats a search call per field.
    const std::size_t positions = layout.columnAt.size();
    const char* p = row.data();
    const char* const end = p + row.size();
    const char* start = p;
    std::size_t i = 0;
    for (; i < positions; ++p) {
      if (p != end && *p != '\t') continue;
      const TableColumn c = layout.columnAt[i++];
      if (c != TableColumn::kCount) f[static_cast<std::size_t>(c)] = std::string_view(start, static_cast<std::size_t>(p - start));
      if (p == end) break;
      start = p + 1;
    }
  }
  std::string_view operator[](TableColumn c) const { return f[static_cast<std::size_t>(c)]; }
};

// A text field in CP437: ASCII as it is, UTF-8 decoded (into decoded),
// anything else taken as CP437 already.
std::string_view Text(std::string_view v, std::string& decoded) {
  bool ascii = true;
  for (char c : v) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || !IsUtf8(v)) return v;
  decoded = Utf8ToCp437(v);
  return decoded;
}

std::int64_t Number(std::string_view v) { return DecimalValue(Trimmed(v)); }

// "MM-DD-YY", "MM/DD/YY" or "MM-DD-YYYY": the month, day and year.
bool UsDate(std::string_view v, int& year, int& month, int& day) {
  if ((v.size() != 8 && v.size() != 10) || v[2] != v[5] || (v[2] != '-' && v[2] != '/')) return false;
  for (std::size_t i : {0u, 1u, 3u, 4u})
    if (v[i] < '0' || v[i] > '9') return false;
  month = (v[0] - '0') * 10 + (v[1] - '0');
  day = (v[3] - '0') * 10 + (v[4] - '0');
  year = 0;
  for (std::size_t i = 6; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    year = year * 10 + (v[i] - '0');
  }
  // Two digits of a year: the record keeps only those, so a leap-year
  // century is as good as any.
  if (v.size() == 8) year += 2000;
  return ValidDate(year, month, day) || (v.size() == 8 && ValidDate(year - 100, month, day));
}

// A call date (with its time, when given).
bool CallStamp(std::string_view v, IsoStamp& s) {
  v = Trimmed(v);
  if (ParseIsoStamp(v, s)) return true;
  s = IsoStamp{};
  return UsDate(v, s.written.year, s.written.month, s.written.day);
}

}  // namespace

PString<8> TableDate(std::string_view v) {
  IsoStamp s;
  if (!CallStamp(v, s)) return {};
  const CivilTime& w = s.written;
  // A 2-digit year that was only valid a century earlier (02-29-00 in 2000
  // is fine, but the record keeps two digits anyway).
  PString<8> d = RecordDate(w.year, w.month, w.day);
  return d.empty() ? RecordDate(w.year - 100, w.month, w.day) : d;
}

bool ParseTableHeader(std::string_view header, TableLayout& layout, std::string& unknown) {
  layout = TableLayout{};
  unknown.clear();
  if (header.starts_with(kByteOrderMark)) header.remove_prefix(kByteOrderMark.size());
  if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  std::size_t at = 0;
  for (int i = 0; at <= header.size(); ++i) {
    std::size_t end = header.find('\t', at);
    if (end == std::string_view::npos) end = header.size();
    std::string name(Trimmed(header.substr(at, end - at)));
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool known = false;
    for (std::size_t c = 0; c < kTableColumns; ++c) {
      if (name != kNames[c]) continue;
      known = true;
      if (layout.at[c] < 0) layout.at[c] = i;  // of two columns of one name, the first counts
    }
    if (!known && !name.empty()) {
      // Printable ASCII only, so that a binary file's bytes never reach the log.
      std::string shown;
      for (char c : name.substr(0, 32)) shown += (c > ' ' && c < 0x7F) ? c : '?';
      unknown += (unknown.empty() ? "" : " ") + shown;
    }
    if (end == header.size()) break;
    at = end + 1;
  }
  int highest = -1;
  for (int a : layout.at) highest = std::max(highest, a);
  layout.columnAt.assign(static_cast<std::size_t>(highest + 1), TableColumn::kCount);
  for (std::size_t c = 0; c < kTableColumns; ++c)
    if (layout.at[c] >= 0) layout.columnAt[static_cast<std::size_t>(layout.at[c])] = static_cast<TableColumn>(c);
  return layout[TableColumn::kName] >= 0 || layout[TableColumn::kHandle] >= 0;
}

void RowNameFields(std::string_view row, const TableLayout& layout, std::string_view& name, std::string_view& handle) {
  // Only as far as the later of the two columns.
  const int nameAt = layout[TableColumn::kName], handleAt = layout[TableColumn::kHandle];
  const int last = std::max(nameAt, handleAt);
  if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
  name = handle = {};
  std::size_t start = 0;
  for (int i = 0; i <= last && start <= row.size(); ++i) {
    const void* tab = std::memchr(row.data() + start, '\t', row.size() - start);
    const std::size_t end = tab ? static_cast<std::size_t>(static_cast<const char*>(tab) - row.data()) : row.size();
    if (i == nameAt) name = row.substr(start, end - start);
    if (i == handleAt) handle = row.substr(start, end - start);
    start = end + 1;
  }
  name = Trimmed(name);
  handle = Trimmed(handle);
}

bool TableRowListed(std::string_view row, const TableLayout& layout) {
  std::string_view name, handle;
  RowNameFields(row, layout, name, handle);
  return !name.empty() || !handle.empty();
}

namespace {

void SetRowNames(std::string_view name, std::string_view handle, UserView u) {
  std::string decodedName, decodedHandle;
  SetNames(u, Text(Trimmed(name), decodedName), Text(Trimmed(handle), decodedHandle));
}

}  // namespace

void TableRowToUser(std::string_view row, const TableLayout& layout, UserView u) {
  using C = TableColumn;
  const RowFields f(row, layout);
  std::string decoded;
  SetRowNames(f[C::kName], f[C::kHandle], u);
  u.SetLocation(Text(f[C::kLocation], decoded));
  u.SetVoicePhone(Text(f[C::kVoicePhone], decoded));
  u.SetDataPhone(Text(f[C::kDataPhone], decoded));
  u.SetAddress1(Text(f[C::kAddress1], decoded));
  u.SetAddress2(Text(f[C::kAddress2], decoded));
  u.SetAddress3(Text(f[C::kAddress3], decoded));
  u.SetSex(SexByte(f[C::kSex]));
  u.SetBirthDate(TableDate(f[C::kBirthDate]));
  IsoStamp s;
  if (CallStamp(f[C::kFirstCall], s)) SetFirstCallStamp(u, s);
  if (CallStamp(f[C::kLastCall], s)) SetLastCallStamp(u, s);
  u.SetTimesCalled(CountField(Number(f[C::kCalls])));
  u.SetSecurity(LevelField(Number(f[C::kLevel])));
  u.SetUploads(CountField(Number(f[C::kUploads])));
  u.SetDownloads(CountField(Number(f[C::kDownloads])));
  u.SetUploadsK(CountField(Number(f[C::kUploadKb])));
  u.SetDownloadsK(CountField(Number(f[C::kDownloadKb])));
}

namespace {

// A row as the index and the walk look at it: its first kMaxTableRow bytes,
// without its line end.
std::string_view RowAt(std::string_view file, std::int64_t at, std::int64_t& next) {
  const std::size_t from = static_cast<std::size_t>(at);
  const void* lf = std::memchr(file.data() + from, '\n', file.size() - from);
  const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - file.data()) : file.size();
  next = static_cast<std::int64_t>(lf ? end + 1 : end);
  return file.substr(from, std::min<std::size_t>(end - from, kMaxTableRow));
}

// The next row with a name or a handle.
bool NextRow(std::string_view file, std::int64_t& at, UserSpan& span, UserNames* names, NameRoom& room,
             const NameTest* test) {
  const TableLayout& layout = TableBase.layout;
  while (static_cast<std::size_t>(at) < file.size()) {
    if (test && !test->holds.empty()) {
      // Only a row that holds the test's text anywhere can match (its
      // UTF-8 keeps ASCII as it is): on from the row of the next place
      // that does.
      const std::size_t hit = FindAsciiFolded(file, test->holds, static_cast<std::size_t>(at));
      if (hit == std::string_view::npos) {
        at = static_cast<std::int64_t>(file.size());
        return false;
      }
      const std::size_t from = static_cast<std::size_t>(at);
      if (const void* lf = memrchr(file.data() + from, '\n', hit - from))
        at = static_cast<std::int64_t>(static_cast<const char*>(lf) - file.data()) + 1;
    }
    std::int64_t next = 0;
    const std::string_view row = RowAt(file, at, next);
    std::string_view name, handle;
    RowNameFields(row, layout, name, handle);
    if (!name.empty() || !handle.empty()) {
      const bool wanted = names || test;
      const UserNames n = wanted ? RecordNames(Text(name, room.name), Text(handle, room.handle)) : UserNames{};
      if (!test || (*test)(n)) {
        span = {at, static_cast<std::uint32_t>(row.size())};
        if (names) *names = n;
        at = next;
        return true;
      }
    }
    at = next;
  }
  return false;
}

void RowToUser(std::string_view row, UserView u) { TableRowToUser(row, TableBase.layout, u); }

}  // namespace

int OpenTableBase(const std::string& path) {
  CloseTableBase();
  SpanFile& f = TableBase.file;
  if (OpenSpanFile(f, path, NextRow)) {
    // The header: the first line.
    std::int64_t next = 0;
    const std::string_view bytes = MappedBytes(f);
    const std::string_view header = bytes.empty() ? std::string_view() : RowAt(bytes, 0, next);
    std::string unknown;
    if (bytes.empty()) return host::kOk;  // an empty file is an empty list
    if (ParseTableHeader(header, TableBase.layout, unknown)) {
      if (!unknown.empty()) WriteLog("User base " + f.path + ": columns not read: " + unknown);
      f.start = next;
      return host::kOk;
    }
    // An empty first line is no header: the file is no table.
    WriteLog("User base " + f.path + ": no user table: its first line names no name or handle column");
  }
  CloseTableBase();
  return host::kFileNotFound;
}

bool TableBaseCounted() { return TableBase.file.indexed || TableBase.layout.columnAt.empty(); }

std::size_t TableBaseCount() {
  if (TableBase.layout.columnAt.empty()) return 0;  // an empty file
  return CountSpans(TableBase.file);
}

int ReadTableUsers(std::int32_t first, int count, std::uint8_t* dest) {
  if (TableBase.layout.columnAt.empty()) return 0;
  return ReadSpans(TableBase.file, first, count, dest, RowToUser);
}

bool WalkTableUsers(UserWalk& w, NameTest test) {
  return !TableBase.layout.columnAt.empty() && WalkSpans(TableBase.file, w, test);
}

bool ReadWalkedTableUser(const UserWalk& w, std::uint8_t* dest) {
  return ReadWalkedSpan(TableBase.file, w, dest, RowToUser);
}

void CloseTableBase() {
  CloseSpanFile(TableBase.file);
  TableBase = TableBaseState{};
}
