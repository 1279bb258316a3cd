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

// Picks the reader for a board's user base and hands the door's calls to it through the function
// pointers of one table row. LocateUserBase turns a location into a row and a path, and
// OpenUserSource opens that base and keeps the row in UserSource only on success. Counting,
// reading and walking then go to that row until CloseUserSource clears it; with no row set they
// answer 0 or false. Each opening starts with a full reset, so the base open before is closed even
// when the new one fails.
UserSourceState UserSource;

namespace {

// File names are in capitals because FormatOfName compares them with an upper-case copy of the
// path's last part.
constexpr std::string_view kRaNames[] = {"USERS.BBS"};
// The directory and "\USERS.BBS", as the door has always named it ("/"
// after a directory written with "/").
constexpr std::string_view kRaPlaces[] = {"\\USERS.BBS"};
constexpr std::string_view kSynchronetNames[] = {"USER.TAB", "USER.DAT"};
// The data/user directory, the data directory, the board's own.
constexpr std::string_view kSynchronetPlaces[] = {"user.tab",      "user.dat",           "user/user.tab",
                                                  "user/user.dat", "data/user/user.tab", "data/user/user.dat"};
constexpr std::string_view kEnigmaNames[] = {"*.SQLITE3"};
constexpr std::string_view kEnigmaPlaces[] = {"user.sqlite3", "db/user.sqlite3"};
// One letter from Synchronet's USER.DAT; names without "*" are compared whole, so the two do not
// mix.
constexpr std::string_view kMysticNames[] = {"USERS.DAT"};
constexpr std::string_view kMysticPlaces[] = {"users.dat"};
constexpr std::string_view kTableNames[] = {"*.TSV"};

// Fills the counted pointer of the RA row, as UserSourceCounted calls it without a null test.
bool Always() { return true; }

// The RA row has to stay first, since LocateUserBase builds its fallback from kFormats[0] and
// places[0]. The order also decides which base is taken when a directory holds several.
constexpr UserBaseFormat kFormats[] = {
    {.name = "RA", .fileNames = kRaNames, .places = kRaPlaces,
     .open = OpenRaBase, .counted = Always, .count = RaBaseCount, .read = ReadRaUsers, .walk = WalkRaUsers,
     .readWalked = ReadWalkedRaUser, .close = CloseRaBase, .reopened = true},
    {.name = "SYNCHRONET", .fileNames = kSynchronetNames, .places = kSynchronetPlaces,
     .open = OpenSynchronetBase, .counted = SynchronetBaseCounted, .count = SynchronetBaseCount,
     .read = ReadSynchronetUsers, .walk = WalkSynchronetUsers, .readWalked = ReadWalkedSynchronetUser,
     .close = CloseSynchronetBase},
    {.name = "ENIGMA", .fileNames = kEnigmaNames, .places = kEnigmaPlaces,
     .open = OpenEnigmaBase, .counted = EnigmaBaseCounted, .count = EnigmaBaseCount, .read = ReadEnigmaUsers,
     .walk = WalkEnigmaUsers, .readWalked = ReadWalkedEnigmaUser, .close = CloseEnigmaBase,
     .problem = [] { return UserBaseProblem{EnigmaBase.missing, EnigmaBase.failure}; }},
    {.name = "MYSTIC", .fileNames = kMysticNames, .places = kMysticPlaces,
     .open = OpenMysticBase, .counted = MysticBaseCounted, .count = MysticBaseCount, .read = ReadMysticUsers,
     .walk = WalkMysticUsers, .readWalked = ReadWalkedMysticUser, .close = CloseMysticBase},
    // A table has no name of its own to be looked for.
    {.name = "TABLE", .fileNames = kTableNames, .places = {},
     .open = OpenTableBase, .counted = TableBaseCounted, .count = TableBaseCount, .read = ReadTableUsers,
     .walk = WalkTableUsers, .readWalked = ReadWalkedTableUser, .close = CloseTableBase},
};

std::string Upper(std::string_view s) { return UpperStr(s).str(); }

// The last part of a path.
std::string_view BaseName(std::string_view path) {
  // Either separator ends a directory, so a path that mixes them still gives its last part. A path
  // ending in one gives an empty name, which no row has.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A place below the directory.
std::string PlaceIn(std::string_view dir, std::string_view place) {
  std::string p(dir);
  // A directory written the Linux way gets "/USERS.BBS", so that the name
  // shown is the file looked for; a DOS one keeps the backslash.
  if (place.starts_with('\\') && dir.find('/') != std::string_view::npos && dir.find('\\') == std::string_view::npos) {
    place.remove_prefix(1);
    // dir holds a "/" here, so p is not empty and back() may be called. "/bbs" and "/bbs/" both
    // give "/bbs/USERS.BBS".
    if (p.back() != '/') p += '/';
  } else if (!place.starts_with('\\') && !p.empty() && p.back() != '/' && p.back() != '\\') {
    p += '/';
  }
  return p + std::string(place);
}

// The row whose file names the path's last part has.
const UserBaseFormat* FormatOfName(std::string_view path) {
  // A name with "*" is matched by its tail: "list.tsv" ends in ".TSV" once in capitals and gives
  // the TABLE row.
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
    // A name that a row knows is taken without looking whether the file exists, so a missing one
    // fails when opened, under its own path, and no search replaces it.
    const UserBaseFormat* byName = FormatOfName(loc);
    if (!named) {
      if (byName) return {byName, loc};
    } else if (byName || IsFile(loc)) {
      // The kind named wins over the file's name: users.dat with TABLE named is opened as a table.
      return {named, loc};
    }
  }
  // With neither a location nor a kind, nothing is searched for.
  if (!named && loc.empty()) return fallback;
  std::optional<UserBaseChoice> firstLooked;
  for (const UserBaseFormat& f : kFormats) {
    if (named && &f != named) continue;
    for (std::string_view place : f.places) {
      UserBaseChoice choice{&f, PlaceIn(loc, place)};
      if (IsFile(choice.path)) return choice;
      // Kept for a kind that was named but not found, so that the path reported is one that was
      // looked for.
      if (!firstLooked) firstLooked = std::move(choice);
    }
  }
  if (!named) return fallback;
  // Only a row without places gets here, as the loop had nothing to try.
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
  // A choice without a format fails like a missing file and calls no reader.
  const int err = choice.format ? choice.format->open(choice.path) : host::kFileNotFound;
  if (error) *error = err;
  if (err != host::kOk) {
    // Has to be fetched before the reset, which empties the reader's state, and stored after it,
    // as the reset clears UserSource too.
    UserBaseProblem problem = choice.format && choice.format->problem ? choice.format->problem() : UserBaseProblem{};
    ResetUserSource();
    UserSource.problem = std::move(problem);
    return false;
  }
  UserSource.format = choice.format;
  return true;
}

bool UserSourceCounted() { return UserSource.format && UserSource.format->counted(); }

std::int32_t UserSourceCount() {
  if (!UserSource.format) return 0;
  // Clamped while still a size_t, so a huge count cannot turn negative in the cast.
  return static_cast<std::int32_t>(std::min<std::size_t>(UserSource.format->count(), INT32_MAX));
}

int ReadUserSource(std::int32_t first, int count, std::uint8_t* dest) {
  // Readers called from here can count on first being 0 or more and count at least 1.
  if (!UserSource.format || first < 0 || count <= 0) return 0;
  return UserSource.format->read(first, count, dest);
}

bool WalkUserSource(UserWalk& w, NameTest test) { return UserSource.format && UserSource.format->walk(w, test); }

// w holds a place in the terms of the base that was walked, so it is of use only while that base
// is the one open.
bool ReadWalkedUser(const UserWalk& w, std::uint8_t* dest) {
  return UserSource.format && UserSource.format->readWalked(w, dest);
}

void CloseUserSource() {
  // Every reader's, though only one is open: each is then as at load.
  for (const UserBaseFormat& f : kFormats) f.close();
  // Only the row is cleared: problem can still be read until the next reset.
  UserSource.format = nullptr;
}
