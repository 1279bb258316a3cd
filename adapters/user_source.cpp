// The table of user base formats: choosing a base by its row, opening it and
// reading it through its reader.
#include "adapters/user_source.h"

#include <algorithm>
#include <climits>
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

constexpr std::string_view kRaNames[] = {"USERS.BBS"};
// The directory and "\USERS.BBS", as the door has always named it.
constexpr std::string_view kRaPlaces[] = {"\\USERS.BBS"};
constexpr std::string_view kSynchronetNames[] = {"USER.TAB", "USER.DAT"};
// The data/user directory, the data directory, the board's own.
constexpr std::string_view kSynchronetPlaces[] = {"user.tab",      "user.dat",           "user/user.tab",
                                                  "user/user.dat", "data/user/user.tab", "data/user/user.dat"};
constexpr std::string_view kEnigmaNames[] = {"*.SQLITE3"};
constexpr std::string_view kEnigmaPlaces[] = {"user.sqlite3", "db/user.sqlite3"};
constexpr std::string_view kMysticNames[] = {"USERS.DAT"};
constexpr std::string_view kMysticPlaces[] = {"users.dat"};
constexpr std::string_view kTableNames[] = {"*.TSV"};

constexpr UserBaseFormat kFormats[] = {
    {.name = "RA", .fileNames = kRaNames, .places = kRaPlaces,
     .open = OpenRaBase, .count = RaBaseCount, .read = ReadRaUsers, .readNames = ReadRaUsers, .close = CloseRaBase,
     .reopened = true, .namesWhole = true},
    {.name = "SYNCHRONET", .fileNames = kSynchronetNames, .places = kSynchronetPlaces,
     .open = OpenSynchronetBase, .count = SynchronetBaseCount, .read = ReadSynchronetUsers,
     .readNames = ReadSynchronetNames, .close = CloseSynchronetBase},
    {.name = "ENIGMA", .fileNames = kEnigmaNames, .places = kEnigmaPlaces,
     .open = OpenEnigmaBase, .count = EnigmaBaseCount, .read = ReadEnigmaUsers, .readNames = ReadEnigmaNames,
     .close = CloseEnigmaBase},
    {.name = "MYSTIC", .fileNames = kMysticNames, .places = kMysticPlaces,
     .open = OpenMysticBase, .count = MysticBaseCount, .read = ReadMysticUsers, .readNames = ReadMysticNames,
     .close = CloseMysticBase},
    // A table has no name of its own to be looked for.
    {.name = "TABLE", .fileNames = kTableNames, .places = {},
     .open = OpenTableBase, .count = TableBaseCount, .read = ReadTableUsers, .readNames = ReadTableNames,
     .close = CloseTableBase},
};

std::string Upper(std::string_view s) { return UpperStr(s).str(); }

// The last part of a path.
std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A place below the directory.
std::string PlaceIn(std::string_view dir, std::string_view place) {
  std::string p(dir);
  if (!place.starts_with('\\') && !p.empty() && p.back() != '/' && p.back() != '\\') p += '/';
  return p + std::string(place);
}

// The row whose file names the path's last part has.
const UserBaseFormat* FormatOfName(std::string_view path) {
  const std::string name = Upper(BaseName(path));
  for (const UserBaseFormat& f : kFormats)
    for (std::string_view fileName : f.fileNames)
      if (fileName.starts_with('*') ? std::string_view(name).ends_with(fileName.substr(1)) : name == fileName)
        return &f;
  return nullptr;
}

bool IsFile(std::string_view path) { return host::CurrentFiles().Exists(path, 0x00); }
bool IsDirectory(std::string_view path) {
  return host::CurrentFiles().Exists(path, 0x10) && !IsFile(path);
}

}  // namespace

std::span<const UserBaseFormat> UserBaseFormats() { return kFormats; }

const UserBaseFormat* UserBaseFormatNamed(std::string_view text) {
  const std::string t = Upper(Trim(text));
  for (const UserBaseFormat& f : kFormats)
    if (t == f.name) return &f;
  return nullptr;
}

UserBaseChoice LocateUserBase(std::string_view location, const UserBaseFormat* named) {
  const std::string loc(location);
  const UserBaseFormat& usersBbs = kFormats[0];
  const UserBaseChoice fallback{&usersBbs, PlaceIn(loc, usersBbs.places[0])};
  if (!loc.empty() && !IsDirectory(loc)) {
    const UserBaseFormat* byName = FormatOfName(loc);
    if (!named) {
      if (byName) return {byName, loc};
    } else if (byName || IsFile(loc)) {
      return {named, loc};
    }
  }
  if (!named && loc.empty()) return fallback;
  std::optional<UserBaseChoice> firstLooked;
  for (const UserBaseFormat& f : kFormats) {
    if (named && &f != named) continue;
    for (std::string_view place : f.places) {
      UserBaseChoice choice{&f, PlaceIn(loc, place)};
      if (IsFile(choice.path)) return choice;
      if (!firstLooked) firstLooked = std::move(choice);
    }
  }
  if (!named) return fallback;
  if (!firstLooked) return {named, loc};
  return *firstLooked;
}

void ResetUserSource() {
  CloseUserSource();
  UserSource = UserSourceState{};
  ResetLocalTimeCache();
}

bool OpenUserSource(const UserBaseChoice& choice, int* error) {
  ResetUserSource();
  const int err = choice.format ? choice.format->open(choice.path) : host::kFileNotFound;
  if (error) *error = err;
  if (err != host::kOk) {
    ResetUserSource();
    return false;
  }
  UserSource.format = choice.format;
  return true;
}

std::int32_t UserSourceCount() {
  if (!UserSource.format) return 0;
  return static_cast<std::int32_t>(std::min<std::size_t>(UserSource.format->count(), INT32_MAX));
}

int ReadUserSource(std::int32_t first, int count, std::uint8_t* dest, RecordPart part) {
  if (!UserSource.format || first < 0 || count <= 0 || first >= UserSourceCount()) return 0;
  const UserBaseFormat& f = *UserSource.format;
  return part == RecordPart::kNames ? f.readNames(first, count, dest) : f.read(first, count, dest);
}

bool UserSourceNamesWhole() { return UserSource.format && UserSource.format->namesWhole; }

void CloseUserSource() {
  // Every reader's, though only one is open: each is then as at load.
  for (const UserBaseFormat& f : kFormats) f.close();
  UserSource.format = nullptr;
}
