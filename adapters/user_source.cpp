// Choosing, opening and reading the board's user base.
#include "adapters/user_source.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "adapters/enigma_users.h"
#include "adapters/mystic_users.h"
#include "adapters/ra_users.h"
#include "adapters/synchronet_users.h"
#include "adapters/table_users.h"
#include "adapters/user_fields.h"
#include "platform/host.h"
#include "util/text.h"

UserSourceState UserSource;

namespace {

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

bool OpenUserSource(const UserBaseChoice& choice, int* error) {
  ResetUserSource();
  UserSource.kind = choice.kind;
  UserSource.path = choice.path;
  int err = host::kFileNotFound;
  switch (choice.kind) {
    case UserBaseKind::kRa: err = OpenRaBase(choice.path); break;
    case UserBaseKind::kSynchronetTab:
    case UserBaseKind::kSynchronetDat: err = OpenSynchronetBase(choice.path); break;
    case UserBaseKind::kEnigma: err = OpenEnigmaBase(choice.path); break;
    case UserBaseKind::kMystic: err = OpenMysticBase(choice.path); break;
    case UserBaseKind::kTable: err = OpenTableBase(choice.path); break;
  }
  if (error) *error = err;
  if (err != host::kOk) {
    ResetUserSource();
    return false;
  }
  UserSource.open = true;
  return true;
}

std::int32_t UserSourceCount() {
  if (!UserSource.open) return 0;
  std::size_t n = 0;
  switch (UserSource.kind) {
    case UserBaseKind::kRa: n = RaBaseCount(); break;
    case UserBaseKind::kSynchronetTab:
    case UserBaseKind::kSynchronetDat: n = SynchronetBaseCount(); break;
    case UserBaseKind::kEnigma: n = EnigmaBaseCount(); break;
    case UserBaseKind::kMystic: n = MysticBaseCount(); break;
    case UserBaseKind::kTable: n = TableBaseCount(); break;
  }
  return static_cast<std::int32_t>(std::min<std::size_t>(n, INT32_MAX));
}

int ReadUserSource(std::int32_t first, int count, std::uint8_t* dest, RecordPart part) {
  if (!UserSource.open || first < 0 || count <= 0 || first >= UserSourceCount()) return 0;
  const bool names = part == RecordPart::kNames;
  switch (UserSource.kind) {
    case UserBaseKind::kRa: return ReadRaUsers(first, count, dest);
    case UserBaseKind::kSynchronetTab:
    case UserBaseKind::kSynchronetDat:
      return names ? ReadSynchronetNames(first, count, dest) : ReadSynchronetUsers(first, count, dest);
    case UserBaseKind::kEnigma: return names ? ReadEnigmaNames(first, count, dest) : ReadEnigmaUsers(first, count, dest);
    case UserBaseKind::kMystic: return names ? ReadMysticNames(first, count, dest) : ReadMysticUsers(first, count, dest);
    case UserBaseKind::kTable: return names ? ReadTableNames(first, count, dest) : ReadTableUsers(first, count, dest);
  }
  return 0;
}

bool UserSourceNamesWhole() { return UserSource.open && UserSource.kind == UserBaseKind::kRa; }

void CloseUserSource() {
  CloseRaBase();
  CloseSynchronetBase();
  CloseEnigmaBase();
  CloseMysticBase();
  CloseTableBase();
  UserSource.open = false;
}
