// Synchronet's user.tab and user.dat records.
#include "adapters/synchronet_users.h"

#include <algorithm>
#include <array>

#include "adapters/user_fields.h"
#include "util/text.h"

SynchronetBaseState SynchronetBase;

namespace {

constexpr std::uint64_t kMiscDeleted = 0x01;
constexpr std::uint64_t kMiscInactive = 0x40;

// The user.tab fields the door reads (in the board's field order).
enum TabField : std::size_t {
  kAlias = 1, kName = 2, kAddress = 8, kLocation = 9, kZipCode = 10, kPhone = 11, kBirth = 12,
  kGender = 13, kMisc = 16, kLastOn = 30, kFirstOn = 31, kLogons = 32, kUploadBytes = 42,
  kUploads = 43, kDownloadBytes = 44, kDownloads = 45, kLevel = 49,
  kTabFieldsRead = 50,  // every field from here on (the password at 47 is skipped) is left alone
};

// The fields of one user.tab record before field kCount (at most
// kTabFieldsRead). The record's line ends at its LF; a record without its
// TABs has only field 0.
template <std::size_t kCount = kTabFieldsRead>
struct TabFields {
  static_assert(kCount <= kTabFieldsRead);
  std::array<std::string_view, kCount> f{};
  explicit TabFields(std::string_view record) {
    // One pass over the bytes up to the last field read: the fields are
    // short, so a byte loop beats a search call per field.
    const char* p = record.data();
    const char* const end = p + record.size();
    const char* start = p;
    std::size_t i = 0;
    for (; p != end; ++p) {
      if (*p != '\t' && *p != '\n') continue;
      // The password is never looked at: its field is passed over unread.
      if (i != 47) f[i] = std::string_view(start, static_cast<std::size_t>(p - start));
      if (*p == '\n' || ++i == kCount) return;
      start = p + 1;
    }
    if (i < kCount && i != 47) f[i] = std::string_view(start, static_cast<std::size_t>(end - start));
  }
  std::string_view operator[](std::size_t i) const { return f[i]; }
};

// A UTC "YYYYMMDDThhmmssZ" stamp as the local date (and time).
void SetTabLastOn(UserView u, std::string_view v) {
  IsoStamp s;
  if (!v.empty() && ParseIsoStamp(v, s)) SetLastCallStamp(u, s);
}
void SetTabFirstOn(UserView u, std::string_view v) {
  IsoStamp s;
  if (!v.empty() && ParseIsoStamp(v, s)) SetFirstCallStamp(u, s);
}

// A user.dat field at its offset: up to ETX, CR or LF, never past its length.
std::string_view DatField(std::string_view record, std::size_t off, std::size_t len) {
  if (off >= record.size()) return {};
  len = std::min(len, record.size() - off);
  const char* const p = record.data() + off;
  // The three ends are the only bytes below 14 with their bits in the
  // mask: one comparison for a byte of a name.
  constexpr std::uint32_t kEnds = (1u << 0x03) | (1u << '\r') | (1u << '\n');
  std::size_t n = 0;
  for (; n < len; ++n) {
    const auto c = static_cast<unsigned char>(p[n]);
    if (c < 14 && ((kEnds >> c) & 1) != 0) break;
  }
  return {p, n};
}

// A hexadecimal Unix time of user.dat, in local time.
bool DatTime(std::string_view record, std::size_t off, CivilTime& out) {
  const std::string_view v = DatField(record, off, 8);
  if (v.empty()) return false;
  const auto t = static_cast<std::int64_t>(HexValue(v));
  return t != 0 && LocalTimeOf(t, out);
}

bool Listed(std::uint64_t misc, std::string_view name, std::string_view alias) {
  return (misc & (kMiscDeleted | kMiscInactive)) == 0 && (!name.empty() || !alias.empty());
}

}  // namespace

PString<8> SynchronetBirthDate(std::string_view b) {
  if (b.size() == 8 && b[2] == '/' && b[5] == '/') {
    const auto num = [&](std::size_t at) -> int {
      const char c1 = b[at], c2 = b[at + 1];
      if (c1 < '0' || c1 > '9' || c2 < '0' || c2 > '9') return -1;
      return (c1 - '0') * 10 + (c2 - '0');
    };
    int month = num(0), day = num(3);
    const int yy = num(6);
    if (month < 0 || day < 0 || yy < 0) return {};
    if (month > 12 && day <= 12) std::swap(month, day);  // DD/MM/YY
    // Only the two digits of the year are kept, so any century does.
    return RecordDate(2000 + yy, month, day).empty() ? RecordDate(1900 + yy, month, day)
                                                     : RecordDate(2000 + yy, month, day);
  }
  IsoStamp s;
  if (b.size() != 8 || !ParseIsoStamp(b, s)) return {};
  return RecordDate(s.written.year, s.written.month, s.written.day);
}

bool SynchronetTabListed(std::string_view record) {
  const TabFields<> f(record);
  return Listed(HexValue(f[kMisc]), f[kName], f[kAlias]);
}

void SynchronetTabToUser(std::string_view record, UserView u) {
  const TabFields<> f(record);
  SetNames(u, f[kName], f[kAlias]);
  u.SetLocation(f[kLocation]);
  u.SetAddress1(f[kAddress]);
  u.SetAddress2(f[kZipCode]);
  u.SetVoicePhone(f[kPhone]);
  u.SetBirthDate(SynchronetBirthDate(f[kBirth]));
  u.SetSex(SexByte(f[kGender]));
  SetTabLastOn(u, f[kLastOn]);
  SetTabFirstOn(u, f[kFirstOn]);
  u.SetTimesCalled(CountField(DecimalValue(f[kLogons])));
  u.SetSecurity(LevelField(DecimalValue(f[kLevel])));
  u.SetUploads(CountField(DecimalValue(f[kUploads])));
  u.SetUploadsK(KilobytesField(DecimalValue(f[kUploadBytes])));
  u.SetDownloads(CountField(DecimalValue(f[kDownloads])));
  u.SetDownloadsK(KilobytesField(DecimalValue(f[kDownloadBytes])));
}

namespace {

// user.dat offsets (the password at 610 is not among them).
enum DatOffset : std::size_t {
  kDatAlias = 0, kDatName = 25, kDatAddress = 246, kDatLocation = 276, kDatZip = 306, kDatPhone = 326,
  kDatBirth = 338, kDatLastOn = 354, kDatFirstOn = 362, kDatLogons = 388, kDatUploadBytes = 445,
  kDatUploads = 455, kDatDownloadBytes = 460, kDatDownloads = 470, kDatLevel = 497, kDatSex = 537,
  kDatMisc = 538,
};

}  // namespace

bool SynchronetDatListed(std::string_view r) {
  return Listed(HexValue(DatField(r, kDatMisc, 8)), DatField(r, kDatName, 25), DatField(r, kDatAlias, 25));
}

void SynchronetDatToUser(std::string_view r, UserView u) {
  SetNames(u, DatField(r, kDatName, 25), DatField(r, kDatAlias, 25));
  u.SetLocation(DatField(r, kDatLocation, 30));
  u.SetAddress1(DatField(r, kDatAddress, 30));
  u.SetAddress2(DatField(r, kDatZip, 10));
  u.SetVoicePhone(DatField(r, kDatPhone, 12));
  u.SetBirthDate(SynchronetBirthDate(DatField(r, kDatBirth, 8)));
  u.SetSex(SexByte(DatField(r, kDatSex, 1)));
  CivilTime t;
  if (DatTime(r, kDatLastOn, t)) SetLastCall(u, t);
  if (DatTime(r, kDatFirstOn, t)) SetFirstCall(u, t);
  u.SetTimesCalled(CountField(DecimalValue(DatField(r, kDatLogons, 5))));
  u.SetSecurity(LevelField(DecimalValue(DatField(r, kDatLevel, 2))));
  u.SetUploads(CountField(DecimalValue(DatField(r, kDatUploads, 5))));
  u.SetUploadsK(KilobytesField(DecimalValue(DatField(r, kDatUploadBytes, 10))));
  u.SetDownloads(CountField(DecimalValue(DatField(r, kDatDownloads, 5))));
  u.SetDownloadsK(KilobytesField(DecimalValue(DatField(r, kDatDownloadBytes, 10))));
}

namespace {

// The 3.1x file, by its name: user.dat, or another name SYNCHRONET was
// given for it.
bool NamedDat(std::string_view path) {
  constexpr std::string_view kDat = ".DAT";
  return path.size() >= kDat.size() && UpperEquals(path.substr(path.size() - kDat.size()), kDat);
}

}  // namespace

namespace {

// The next user the board lists: a record at a time, its fields looked at
// only as far as the name, the alias and MISC. With a test, the names
// first: MISC only of a user whose names it says yes to.
constexpr std::size_t kAhead = 8;
// Where a user.tab record's alias and name end, and its MISC, as boards
// write them (a record numbered below 100,000, the names at most 25
// characters, the fields before MISC short): only for the loads started
// ahead.
constexpr std::size_t kTabNamesEnd = 64, kTabMiscEnd = 192;

template <std::size_t kSize, bool kDat>
bool NextSynchronet(std::string_view file, std::int64_t& at, UserSpan& span, UserNames* names, NameRoom&,
                    const NameTest* test) {
  for (; static_cast<std::size_t>(at) + kSize <= file.size(); at += kSize) {
    const std::string_view r = file.substr(static_cast<std::size_t>(at), kSize);
    // The names of the record eight on (and its MISC when every record's
    // is read): memory is the walk's cost.
    const std::size_t ahead = static_cast<std::size_t>(at) + kAhead * kSize;
    PrefetchRecord(file, ahead, 0, kDat ? kDatName + 25 : kTabNamesEnd);
    if (!test) PrefetchRecord(file, ahead, kDat ? kDatMisc : kTabNamesEnd, kDat ? kDatMisc + 8 : kTabMiscEnd);
    std::string_view name, alias, misc;
    if constexpr (kDat) {
      name = DatField(r, kDatName, 25);
      alias = DatField(r, kDatAlias, 25);
    } else if (test) {
      const TabFields<kName + 1> f(r);
      name = f[kName];
      alias = f[kAlias];
    } else {  // every record's MISC is read: one pass over its fields
      const TabFields<kMisc + 1> f(r);
      name = f[kName];
      alias = f[kAlias];
      misc = f[kMisc];
    }
    if (name.empty() && alias.empty()) continue;
    if (test && !(*test)(RecordNames(name, alias))) continue;
    if constexpr (kDat) {
      misc = DatField(r, kDatMisc, 8);
    } else if (test) {
      misc = TabFields<kMisc + 1>(r)[kMisc];
    }
    if (!Listed(HexValue(misc), name, alias)) continue;
    span = {at, static_cast<std::uint32_t>(kSize)};
    if (names) *names = RecordNames(name, alias);
    at += static_cast<std::int64_t>(kSize);
    return true;
  }
  return false;
}

}  // namespace

int OpenSynchronetBase(const std::string& path) {
  CloseSynchronetBase();
  SynchronetBaseState& b = SynchronetBase;
  b.dat = NamedDat(path);
  const SpanNext next = b.dat ? NextSynchronet<kSynchronetDatRecordSize, true>
                              : NextSynchronet<kSynchronetTabRecordSize, false>;
  if (OpenSpanFile(b.file, path, next)) return host::kOk;
  CloseSynchronetBase();
  return host::kFileNotFound;
}

bool SynchronetBaseCounted() { return SynchronetBase.file.indexed; }

std::size_t SynchronetBaseCount() { return CountSpans(SynchronetBase.file); }

int ReadSynchronetUsers(std::int32_t first, int count, std::uint8_t* dest) {
  SynchronetBaseState& b = SynchronetBase;
  return ReadSpans(b.file, first, count, dest, b.dat ? SynchronetDatToUser : SynchronetTabToUser);
}

bool WalkSynchronetUsers(UserWalk& w, NameTest test) { return WalkSpans(SynchronetBase.file, w, test); }

bool ReadWalkedSynchronetUser(const UserWalk& w, std::uint8_t* dest) {
  SynchronetBaseState& b = SynchronetBase;
  return ReadWalkedSpan(b.file, w, dest, b.dat ? SynchronetDatToUser : SynchronetTabToUser);
}

void CloseSynchronetBase() {
  CloseSpanFile(SynchronetBase.file);
  SynchronetBase = SynchronetBaseState{};
}
