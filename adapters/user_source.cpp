// Choosing, opening and reading the board's user base.
#include "adapters/user_source.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "adapters/enigma_users.h"
#include "adapters/mystic_users.h"
#include "adapters/synchronet_users.h"
#include "adapters/table_users.h"
#include "adapters/user_fields.h"
#include "kit/core/runtime.h"
#include "kit/services/log.h"
#include "util/text.h"

UserSourceState UserSource;

namespace {

// The most bytes read at once; at least one record of every kind (a table
// row is read up to kMaxTableRow bytes).
constexpr std::size_t kChunkBytes = 96 * 1024;
constexpr std::uint32_t kMaxTableRow = 8192;

std::string Upper(std::string_view s) { return UpperStr(s).str(); }

bool EndsWithCaseless(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && Upper(s.substr(s.size() - tail.size())) == tail;
}

// The last part of a path.
std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Join(std::string_view dir, std::string_view name) {
  std::string p(dir);
  if (!p.empty() && p.back() != '/' && p.back() != '\\') p += '/';
  return p + std::string(name);
}

// The kind a file's own name tells.
std::optional<UserBaseKind> KindOfName(std::string_view path) {
  const std::string name = Upper(BaseName(path));
  if (name == "USERS.BBS") return UserBaseKind::kRa;
  if (name == "USER.TAB") return UserBaseKind::kSynchronetTab;
  if (name == "USER.DAT") return UserBaseKind::kSynchronetDat;
  if (name == "USERS.DAT") return UserBaseKind::kMystic;
  if (EndsWithCaseless(name, ".SQLITE3")) return UserBaseKind::kEnigma;
  if (EndsWithCaseless(name, ".TSV")) return UserBaseKind::kTable;
  return std::nullopt;
}

// The kind of a file the family names, whatever the file is called.
UserBaseKind KindOfFamily(UserBaseFamily family, std::string_view path) {
  switch (family) {
    case UserBaseFamily::kSynchronet:
      return EndsWithCaseless(path, ".DAT") ? UserBaseKind::kSynchronetDat : UserBaseKind::kSynchronetTab;
    case UserBaseFamily::kEnigma: return UserBaseKind::kEnigma;
    case UserBaseFamily::kMystic: return UserBaseKind::kMystic;
    case UserBaseFamily::kTable: return UserBaseKind::kTable;
    case UserBaseFamily::kRa:
    case UserBaseFamily::kDetect: break;
  }
  return UserBaseKind::kRa;
}

struct Candidate {
  UserBaseFamily family;
  const char* name;  // below the directory
};

// What a directory may hold, in the order it is looked for.
constexpr Candidate kCandidates[] = {
    {UserBaseFamily::kSynchronet, "user.tab"},
    {UserBaseFamily::kSynchronet, "user.dat"},
    {UserBaseFamily::kSynchronet, "user/user.tab"},
    {UserBaseFamily::kSynchronet, "user/user.dat"},
    {UserBaseFamily::kSynchronet, "data/user/user.tab"},
    {UserBaseFamily::kSynchronet, "data/user/user.dat"},
    {UserBaseFamily::kEnigma, "user.sqlite3"},
    {UserBaseFamily::kEnigma, "db/user.sqlite3"},
    {UserBaseFamily::kMystic, "users.dat"},
};

bool IsFile(std::string_view path) { return host::CurrentFiles().Exists(path, 0x00); }
bool IsDirectory(std::string_view path) {
  return host::CurrentFiles().Exists(path, 0x10) && !IsFile(path);
}

// The file-based kinds: record bytes to a user record.
bool Listed(UserBaseKind kind, std::string_view bytes) {
  switch (kind) {
    case UserBaseKind::kSynchronetTab: return SynchronetTabListed(bytes);
    case UserBaseKind::kSynchronetDat: return SynchronetDatListed(bytes);
    case UserBaseKind::kMystic: return MysticListed(bytes);
    case UserBaseKind::kTable: return TableRowListed(bytes, UserSource.layout);
    case UserBaseKind::kRa:
    case UserBaseKind::kEnigma: break;
  }
  return false;
}

void Convert(UserBaseKind kind, std::string_view bytes, UserView u, RecordPart part) {
  if (part == RecordPart::kNames) {
    switch (kind) {
      case UserBaseKind::kSynchronetTab: SynchronetTabNames(bytes, u); break;
      case UserBaseKind::kSynchronetDat: SynchronetDatNames(bytes, u); break;
      case UserBaseKind::kMystic: MysticNames(bytes, u); break;
      case UserBaseKind::kTable: TableRowNames(bytes, UserSource.layout, u); break;
      case UserBaseKind::kRa:
      case UserBaseKind::kEnigma: break;
    }
    return;
  }
  std::memset(u.Data(), 0, kUserRecordSize);
  switch (kind) {
    case UserBaseKind::kSynchronetTab: SynchronetTabToUser(bytes, u); break;
    case UserBaseKind::kSynchronetDat: SynchronetDatToUser(bytes, u); break;
    case UserBaseKind::kMystic: MysticToUser(bytes, u); break;
    case UserBaseKind::kTable: TableRowToUser(bytes, UserSource.layout, u); break;
    case UserBaseKind::kRa:
    case UserBaseKind::kEnigma: break;
  }
}

std::size_t RecordSize(UserBaseKind kind) {
  switch (kind) {
    case UserBaseKind::kSynchronetTab: return kSynchronetTabRecordSize;
    case UserBaseKind::kSynchronetDat: return kSynchronetDatRecordSize;
    case UserBaseKind::kMystic: return kMysticRecordSize;
    default: return 0;
  }
}

// Zeroes the first n bytes read: a board's record may hold a password.
void WipeRaw(std::size_t n) {
  n = std::min(n, UserSource.raw.size());
  if (n > 0) std::memset(UserSource.raw.data(), 0, n);
}

// Reads up to n bytes at pos into the raw buffer; the number read. A read
// error is a run-time error when fatal, else reads as nothing and sets
// failed.
std::size_t ReadAt(std::int64_t pos, std::size_t n, bool fatal, bool* failed = nullptr) {
  host::Files& files = host::CurrentFiles();
  if (UserSource.raw.size() < n) UserSource.raw.resize(n);
  int err = files.Seek(UserSource.file, pos);
  std::size_t have = 0;
  while (err == host::kOk && have < n) {
    std::size_t got = 0;
    err = files.Read(UserSource.file, UserSource.raw.data() + have, n - have, got);
    if (got == 0) break;
    have += got;
  }
  if (err != host::kOk) {
    WipeRaw(have);
    if (fatal) RunError(err);
    if (failed) *failed = true;
    return 0;
  }
  return have;
}

std::string_view RawView(std::size_t at, std::size_t n) {
  return {reinterpret_cast<const char*>(UserSource.raw.data()) + at, n};
}

// Fixed-length records: the listed ones, a chunk of records at a time.
// False when a read fails.
bool IndexRecords(std::int64_t size) {
  bool failed = false;
  const std::size_t recSize = RecordSize(UserSource.kind);
  const std::int64_t records = size / static_cast<std::int64_t>(recSize);
  const std::int64_t perChunk = static_cast<std::int64_t>(kChunkBytes / recSize);
  for (std::int64_t r = 0; r < records; r += perChunk) {
    const std::int64_t n = std::min(perChunk, records - r);
    const std::size_t want = static_cast<std::size_t>(n) * recSize;
    const std::int64_t pos = r * static_cast<std::int64_t>(recSize);
    const std::size_t have = ReadAt(pos, want, false, &failed);
    for (std::size_t k = 0; (k + 1) * recSize <= have; ++k)
      if (Listed(UserSource.kind, RawView(k * recSize, recSize)))
        UserSource.spans.push_back({pos + static_cast<std::int64_t>(k * recSize), static_cast<std::uint32_t>(recSize)});
    WipeRaw(have);
    if (have < want) break;  // the file ended early, or a read failed
  }
  return !failed;
}

// A table: its header, then one span per row with a name or a handle.
bool IndexTable(std::int64_t size) {
  std::string line;        // the line so far, up to kMaxTableRow bytes
  std::int64_t lineStart = 0;
  std::int64_t lineLength = 0;
  bool header = true;
  bool ok = true;
  bool failed = false;
  const auto endLine = [&] {
    if (header) {
      std::string unknown;
      // An empty first line is no header: the file is no table.
      ok = ParseTableHeader(line, UserSource.layout, unknown);
      if (!ok) WriteLog("User base " + UserSource.path + ": no user table: its first line names no name or handle column");
      else if (!unknown.empty()) WriteLog("User base " + UserSource.path + ": columns not read: " + unknown);
      header = false;
    } else if (TableRowListed(line, UserSource.layout)) {
      UserSource.spans.push_back({lineStart, static_cast<std::uint32_t>(std::min<std::int64_t>(lineLength, kMaxTableRow))});
    }
    line.clear();
  };
  for (std::int64_t pos = 0; pos < size && ok;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kChunkBytes, size - pos));
    const std::size_t have = ReadAt(pos, want, false, &failed);
    if (have == 0) break;
    std::string_view chunk = RawView(0, have);
    std::size_t at = 0;
    while (at < chunk.size() && ok) {
      const std::size_t lf = chunk.find('\n', at);
      const std::size_t end = lf == std::string_view::npos ? chunk.size() : lf;
      if (line.size() < kMaxTableRow) line.append(chunk.substr(at, std::min(end - at, kMaxTableRow - line.size())));
      lineLength += static_cast<std::int64_t>(end - at);
      if (lf == std::string_view::npos) break;
      endLine();
      lineStart = pos + static_cast<std::int64_t>(lf) + 1;
      lineLength = 0;
      at = lf + 1;
    }
    WipeRaw(have);
    pos += static_cast<std::int64_t>(have);
  }
  if (failed) return false;
  if (ok && (lineLength > 0 || !line.empty())) endLine();
  // An empty file is an empty list.
  return ok;
}

bool OpenFileSource() {
  host::Files& files = host::CurrentFiles();
  if (files.Open(UserSource.path, host::open_mode::kRead | host::open_mode::kDenyNone, UserSource.file) != host::kOk) {
    UserSource.file = host::kNoFile;
    return false;
  }
  std::int64_t size = 0;
  bool ok = files.Size(UserSource.file, size) == host::kOk;
  if (ok) ok = UserSource.kind == UserBaseKind::kTable ? IndexTable(size) : IndexRecords(size);
  return ok;
}

int ReadSpans(std::int32_t first, int count, std::uint8_t* dest, RecordPart part) {
  const HeldLocalZone zone;
  const auto& spans = UserSource.spans;
  const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(first) + count, static_cast<std::int64_t>(spans.size()));
  int filled = 0;
  for (std::int64_t i = first; i < last;) {
    // One read for the spans that fit in a chunk from span i.
    const std::int64_t from = spans[static_cast<std::size_t>(i)].offset;
    std::int64_t j = i + 1;
    std::int64_t to = from + spans[static_cast<std::size_t>(i)].length;
    while (j < last && spans[static_cast<std::size_t>(j)].offset + spans[static_cast<std::size_t>(j)].length - from <=
                           static_cast<std::int64_t>(kChunkBytes)) {
      to = spans[static_cast<std::size_t>(j)].offset + spans[static_cast<std::size_t>(j)].length;
      ++j;
    }
    const std::size_t have = ReadAt(from, static_cast<std::size_t>(to - from), true);
    bool shrank = false;
    for (; i < j; ++i) {
      const UserSpan& s = spans[static_cast<std::size_t>(i)];
      const std::size_t at = static_cast<std::size_t>(s.offset - from);
      if (at + s.length > have) {
        shrank = true;  // the file is shorter than when it was opened
        break;
      }
      UserView rec(dest + static_cast<std::size_t>(filled) * kUserRecordSize);
      if (part == RecordPart::kNames) SetNames(rec, {}, {});  // a record too short for its names has none
      Convert(UserSource.kind, RawView(at, s.length), rec, part);
      ++filled;
    }
    WipeRaw(have);
    if (shrank) break;
  }
  return filled;
}

}  // namespace

bool ParseUserBaseFamily(std::string_view text, UserBaseFamily& family) {
  const std::string t = Upper(Trim(text));
  static constexpr std::pair<std::string_view, UserBaseFamily> kNames[] = {
      {"RA", UserBaseFamily::kRa},         {"SYNCHRONET", UserBaseFamily::kSynchronet},
      {"ENIGMA", UserBaseFamily::kEnigma}, {"MYSTIC", UserBaseFamily::kMystic},
      {"TABLE", UserBaseFamily::kTable},
  };
  for (const auto& [name, f] : kNames)
    if (t == name) {
      family = f;
      return true;
    }
  return false;
}

UserBaseChoice LocateUserBase(std::string_view location, UserBaseFamily family) {
  const std::string loc(location);
  // USERS.BBS beside the directory, named as the door has always named it.
  const std::string raPath = loc + "\\USERS.BBS";
  if (!loc.empty() && !IsDirectory(loc)) {
    const std::optional<UserBaseKind> named = KindOfName(loc);
    if (family == UserBaseFamily::kDetect) {
      if (named) return {*named, loc};
    } else if (named || IsFile(loc)) {
      return {KindOfFamily(family, loc), loc};
    }
  }
  if (family == UserBaseFamily::kRa || (family == UserBaseFamily::kDetect && loc.empty()))
    return {UserBaseKind::kRa, raPath};
  if (family == UserBaseFamily::kDetect && IsFile(raPath)) return {UserBaseKind::kRa, raPath};
  std::optional<UserBaseChoice> firstLooked;
  for (const Candidate& c : kCandidates) {
    if (family != UserBaseFamily::kDetect && c.family != family) continue;
    const std::string path = Join(loc, c.name);
    const UserBaseChoice choice{KindOfFamily(c.family, path), path};
    if (IsFile(path)) return choice;
    if (!firstLooked) firstLooked = choice;
  }
  // Nothing found: without a family, USERS.BBS as always; a table has no
  // name of its own to look for.
  if (family == UserBaseFamily::kDetect) return {UserBaseKind::kRa, raPath};
  if (!firstLooked) return {UserBaseKind::kTable, loc};
  return *firstLooked;
}

void ResetUserSource() {
  CloseUserSource();
  UserSource = UserSourceState{};
  ResetLocalTimeCache();
}

bool OpenUserSource(const UserBaseChoice& choice) {
  ResetUserSource();
  UserSource.kind = choice.kind;
  UserSource.path = choice.path;
  bool ok = false;
  switch (choice.kind) {
    case UserBaseKind::kRa: break;
    case UserBaseKind::kEnigma: ok = OpenEnigmaBase(choice.path) == host::kOk; break;
    default: ok = OpenFileSource(); break;
  }
  if (!ok) {
    ResetUserSource();
    return false;
  }
  UserSource.open = true;
  return true;
}

std::int32_t UserSourceCount() {
  if (!UserSource.open) return 0;
  const std::size_t n = UserSource.kind == UserBaseKind::kEnigma ? EnigmaBaseCount() : UserSource.spans.size();
  return static_cast<std::int32_t>(std::min<std::size_t>(n, INT32_MAX));
}

int ReadUserSource(std::int32_t first, int count, std::uint8_t* dest, RecordPart part) {
  if (!UserSource.open || first < 0 || count <= 0 || first >= UserSourceCount()) return 0;
  if (UserSource.kind == UserBaseKind::kEnigma) {
    return part == RecordPart::kNames ? ReadEnigmaNames(first, count, dest) : ReadEnigmaUsers(first, count, dest);
  }
  return ReadSpans(first, count, dest, part);
}

void CloseUserSource() {
  CloseEnigmaBase();
  if (UserSource.file != host::kNoFile) host::CurrentFiles().Close(UserSource.file);
  UserSource.file = host::kNoFile;
  WipeRaw(UserSource.raw.size());
  UserSource.open = false;
}
