// Mystic 1.10's users.dat records.
#include "adapters/mystic_users.h"

#include <algorithm>

#include "adapters/user_fields.h"
#include "util/byte_image.h"

// Turns the fixed-size records of a users file into the door's user records. A record counts as a
// user when its deleted flag is clear and it has a handle or a real name. Opening, counting,
// reading and walking all work on the one shared file state here, which the span helpers manage:
// NextMystic finds the records for them and MysticToUser converts them. The base has to be opened
// before the other calls have users to give.
MysticBaseState MysticBase;

namespace {

constexpr std::int32_t kFlagDeleted = 0x04;

// Field offsets in the record; the password (70, 15 characters) is not one.
enum MysticOffset : std::size_t {
  // Offsets count from the record's start. For a string this is its length byte, so the handle at
  // 8 has its text at 9 to 38 and the real name follows at 39.
  kFlags = 4, kHandle = 8, kRealName = 39, kAddress = 86, kCity = 117, kZipCode = 143,
  kHomePhone = 153, kDataPhone = 169, kBirthday = 185, kGender = 189, kSecurity = 921,
  kFirstOn = 1044, kLastOn = 1048, kCalls = 1052, kDownloads = 1058, kDownloadK = 1062,
  kUploads = 1070, kUploadK = 1074,
};

const std::uint8_t* Bytes(std::string_view r) { return reinterpret_cast<const std::uint8_t*>(r.data()); }

// The Pascal string of capacity cap at off: its length byte, cut to cap.
std::string_view Str(std::string_view r, std::size_t off, std::size_t cap) {
  // A damaged length byte cannot reach into the next field: 200 in a field of 30 gives 30
  // characters.
  const std::size_t n = std::min<std::size_t>(Bytes(r)[off], cap);
  return r.substr(off + 1, n);
}

// A DOS packed date-time (date in the high word): false when it holds no
// date that can be.
bool DosDateTime(std::uint32_t v, CivilTime& out) {
  // For 0x5A216000 the date word 0x5A21 gives 45 + 1980 = 2025, month 1, day 1, and the time word
  // 0x6000 gives 12:00:00. Seconds are stored halved.
  const std::uint32_t d = v >> 16, t = v & 0xFFFF;
  out = CivilTime{static_cast<int>((d >> 9) & 0x7F) + 1980, static_cast<int>((d >> 5) & 15),
                  static_cast<int>(d & 31), static_cast<int>(t >> 11), static_cast<int>((t >> 5) & 63),
                  static_cast<int>(t & 31) * 2};
  return v != 0 && ValidDate(out.year, out.month, out.day);
}

}  // namespace

PString<8> JulianDayDate(std::int32_t jdn) {
  // Zero or a negative day gives an empty date.
  if (jdn <= 0) return {};
  // Julian day 2440588 is 1970-01-01.
  const CivilTime c = CivilOf((static_cast<std::int64_t>(jdn) - 2440588) * 86400);
  return RecordDate(c.year, c.month, c.day);
}

bool MysticListed(std::string_view r) {
  if (r.size() < kMysticRecordSize) return false;
  // The same tests stand in NextMystic; change both together, or the two will disagree on who is
  // listed.
  if ((image::GetI32(Bytes(r), kFlags) & kFlagDeleted) != 0) return false;
  return !Str(r, kHandle, 30).empty() || !Str(r, kRealName, 30).empty();
}

void MysticToUser(std::string_view r, UserView u) {
  // A short record leaves the user as it was.
  if (r.size() < kMysticRecordSize) return;
  const std::uint8_t* b = Bytes(r);
  SetNames(u, Str(r, kRealName, 30), Str(r, kHandle, 30));
  u.SetLocation(Str(r, kCity, 25));
  u.SetAddress1(Str(r, kAddress, 30));
  u.SetAddress2(Str(r, kZipCode, 9));
  u.SetVoicePhone(Str(r, kHomePhone, 15));
  u.SetDataPhone(Str(r, kDataPhone, 15));
  u.SetBirthDate(JulianDayDate(image::GetI32(b, kBirthday)));
  u.SetSex(SexByte(r.substr(kGender, 1)));
  CivilTime t;
  // An impossible or zero stamp leaves its field unset. One variable serves both stamps because
  // DosDateTime overwrites it whole.
  if (DosDateTime(image::GetU32(b, kLastOn), t)) SetLastCall(u, t);
  if (DosDateTime(image::GetU32(b, kFirstOn), t)) SetFirstCall(u, t);
  u.SetTimesCalled(CountField(image::GetI32(b, kCalls)));
  u.SetSecurity(LevelField(image::GetI16(b, kSecurity)));
  u.SetUploads(CountField(image::GetI32(b, kUploads)));
  u.SetUploadsK(CountField(image::GetI32(b, kUploadK)));
  // Downloads are read as 16 bits unsigned, where the other counts are 32 bits.
  u.SetDownloads(CountField(image::GetU16(b, kDownloads)));
  u.SetDownloadsK(CountField(image::GetI32(b, kDownloadK)));
}

namespace {

// The next user the board lists, a record at a time.
bool NextMystic(std::string_view file, std::int64_t& at, UserSpan& span, UserNames* names, NameRoom&,
                const NameTest* test) {
  // A tail shorter than a whole record is ignored.
  for (; static_cast<std::size_t>(at) + kMysticRecordSize <= file.size(); at += kMysticRecordSize) {
    const std::string_view r = file.substr(static_cast<std::size_t>(at), kMysticRecordSize);
    if ((image::GetI32(Bytes(r), kFlags) & kFlagDeleted) != 0) continue;
    const std::string_view handle = Str(r, kHandle, 30), name = Str(r, kRealName, 30);
    if (handle.empty() && name.empty()) continue;
    if (test && !(*test)(RecordNames(name, handle))) continue;
    span = {at, static_cast<std::uint32_t>(kMysticRecordSize)};
    if (names) *names = RecordNames(name, handle);
    // The span has already taken the old offset; moving on now lets the next call resume after
    // this user.
    at += kMysticRecordSize;
    return true;
  }
  return false;
}

}  // namespace

int OpenMysticBase(const std::string& path) {
  CloseMysticBase();
  if (OpenSpanFile(MysticBase.file, path, NextMystic)) return host::kOk;
  // Whatever made the open fail, the state is closed again and the caller sees file not found.
  CloseMysticBase();
  return host::kFileNotFound;
}

bool MysticBaseCounted() { return MysticBase.file.indexed; }

std::size_t MysticBaseCount() { return CountSpans(MysticBase.file); }

int ReadMysticUsers(std::int32_t first, int count, std::uint8_t* dest) {
  return ReadSpans(MysticBase.file, first, count, dest, MysticToUser);
}

bool WalkMysticUsers(UserWalk& w, NameTest test) { return WalkSpans(MysticBase.file, w, test); }

bool ReadWalkedMysticUser(const UserWalk& w, std::uint8_t* dest) {
  return ReadWalkedSpan(MysticBase.file, w, dest, MysticToUser);
}

void CloseMysticBase() { CloseSpanFile(MysticBase.file); }
