// Dates, numbers and names for the board adapters.
#include "adapters/user_fields.h"

#include <algorithm>

#include <climits>

#include "platform/host.h"
#include "platform/local_zone.h"

namespace {

// Turns dates, numbers and names as boards write them into values that fit the user record. A
// stamp goes from ParseIsoStamp to UnixSecondsOf, then LocalTimeOf adds the zone offset and
// CivilOf splits the sum into fields, which RecordDate and RecordTime put into text; a stamp
// without a zone skips the middle steps. LocalTimeCache is the shared state: day offsets found
// under one TZ value, and a count of live HeldLocalZone objects that keeps TZ from being read
// again. The number helpers clamp or give 0 and report no failure.
bool Digit(char c) { return c >= '0' && c <= '9'; }

// n decimal digits at s[at]; false when any is not a digit or s ends.
bool Digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!Digit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
  }
  // Written only once all n digits have passed, so a failed read leaves the caller's value as it
  // was.
  value = v;
  return true;
}

// Two decimal digits of v at out.
void TwoDigits(int v, char* out) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

bool ValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be checked before kDays is indexed: month 0 would read kDays[-1].
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[month - 1]) return false;
  // February has 29 days in the table, and this takes the day back in common years: 29 February is
  // refused for 1900 and accepted for 2000.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

PString<8> RecordDate(int year, int month, int day) {
  if (!ValidDate(year, month, day)) return {};
  char d[8] = {0, 0, '-', 0, 0, '-', 0, 0};
  TwoDigits(month, d);
  TwoDigits(day, d + 3);
  // The century is lost here: 1999 and 2099 both end in "99".
  TwoDigits(year % 100, d + 6);
  return PString<8>(std::string_view(d, sizeof d));
}

PString<5> RecordTime(int hour, int minute) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return {};
  char t[5] = {0, 0, ':', 0, 0};
  TwoDigits(hour, t);
  TwoDigits(minute, t + 3);
  return PString<5>(std::string_view(t, sizeof t));
}

std::int64_t DaysFromCivil(int year, int month, int day) {
  // The proleptic Gregorian calendar in eras of 400 years from 0000-03-01.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  // Rounds down for years before 0, where plain division would round towards 0: y = -1 gives era
  // -1 and yoe 399, never a negative yoe.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Months count from March as 0, which puts the leap day at the end of the year. The next line
  // then needs no leap test: April (1) starts at day 31, May (2) at day 61.
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Moves day 0 to 1970-01-01: for that date era is 4 and doe 135080, and 584388 + 135080 - 719468
  // is 0.
  return era * 146097 + doe - 719468;
}

LocalTimeCacheState LocalTimeCache;

void ResetLocalTimeCache() { LocalTimeCache = LocalTimeCacheState{}; }

namespace {

// The days found are kept only while TZ stays as it was when they were.
void CheckZone() {
  LocalTimeCacheState& cache = LocalTimeCache;
  const std::string zone = host::GetEnv("TZ").value_or("");
  if (cache.known && zone == cache.zone) return;
  const int held = cache.held;
  // This assigns to the same object the reference names, so cache stays usable for the lines
  // below.
  ResetLocalTimeCache();
  cache.zone = zone;
  cache.known = true;
  cache.held = held;
}

}  // namespace

HeldLocalZone::HeldLocalZone() {
  // Only the first of several nested objects looks at TZ; the others just raise the count.
  if (LocalTimeCache.held == 0) CheckZone();
  ++LocalTimeCache.held;
}

HeldLocalZone::~HeldLocalZone() {
  // ResetLocalTimeCache sets held to 0 even while an object lives, so the count is kept from going
  // below 0.
  if (LocalTimeCache.held > 0) --LocalTimeCache.held;
}

CivilTime CivilOf(std::int64_t seconds) {
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  // Division rounds towards 0, so moments before 1970 need a step back: -1 becomes day -1 and
  // second 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) rest += 86400, --days;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days passed so far before dividing by 365. The last day of an era, 146096,
  // becomes 145999 and so year 399, not 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The reverse of the month formula in DaysFromCivil: day 306 gives mp 10, which is January, and
  // day 1 of it.
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilTime c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  return c;
}

bool LocalTimeOf(std::int64_t unixSeconds, CivilTime& out) {
  // Years 1 to 9999 only: the record's dates have no room for others.
  constexpr std::int64_t kFirst = -62135596800LL, kLast = 253402300799LL;
  if (unixSeconds < kFirst || unixSeconds > kLast) return false;
  // A UTC day whose first and last second have one offset has it all day
  // (zones change their offset at most once a day): kept, per zone setting.
  if (LocalTimeCache.held == 0) CheckZone();
  LocalTimeCacheState& cache = LocalTimeCache;
  // Rounded down, so that second -1 belongs to day -1 and not to day 0.
  const std::int64_t day = unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
  // The mask works because kDays is a power of two, and it keeps negative days in range: day -1
  // uses slot 255. Days 256 apart share a slot, so slot.day is compared before the offset is
  // trusted.
  LocalTimeCacheState::Day& slot = cache.days[static_cast<std::size_t>(day & (LocalTimeCacheState::kDays - 1))];
  if (!slot.valid || slot.day != day) {
    long first = 0, last = 0;
    if (!host::LocalZoneOffset(day * 86400, first) || !host::LocalZoneOffset(day * 86400 + 86399, last)) return false;
    // The offset changes within this day, so no single value holds for it: this second is asked
    // for on its own and the slot is left alone.
    if (first != last) {
      long offset = 0;
      if (!host::LocalZoneOffset(unixSeconds, offset)) return false;
      out = CivilOf(unixSeconds + offset);
      return true;
    }
    slot = {true, day, first};
  }
  out = CivilOf(unixSeconds + slot.offset);
  return true;
}

bool ParseIsoStamp(std::string_view s, IsoStamp& out) {
  // Cleared first, but a stamp refused later can leave some fields filled: out is to be used only
  // after true.
  out = IsoStamp{};
  CivilTime& w = out.written;
  std::size_t at = 0;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    if (!Digits(s, 0, 4, w.year) || !Digits(s, 5, 2, w.month) || !Digits(s, 8, 2, w.day)) return false;
    at = 10;
  } else if (s.size() >= 8 && Digits(s, 0, 4, w.year) && Digits(s, 4, 2, w.month) && Digits(s, 6, 2, w.day) &&
             (s.size() == 8 || s[8] == 'T')) {
    // The compact form: YYYYMMDD, then Thhmmss.
    if (!ValidDate(w.year, w.month, w.day)) return false;
    // A date alone: hasTime stays false.
    if (s.size() == 8) return true;
    if (!Digits(s, 9, 2, w.hour) || !Digits(s, 11, 2, w.minute) || !Digits(s, 13, 2, w.second)) return false;
    out.hasTime = true;
    at = 15;
    if (at < s.size() && s[at] == 'Z') out.hasZone = true, ++at;
    return at == s.size() && w.hour < 24 && w.minute < 60 && w.second < 61;
  } else {
    return false;
  }
  if (!ValidDate(w.year, w.month, w.day)) return false;
  if (at == s.size()) return true;
  if (s[at] != 'T' && s[at] != ' ') return false;
  ++at;
  // The first Digits call shows that two digits are there, and the size test then keeps s[at + 2]
  // inside the text.
  if (!Digits(s, at, 2, w.hour) || at + 2 >= s.size() || s[at + 2] != ':' || !Digits(s, at + 3, 2, w.minute))
    return false;
  at += 5;
  out.hasTime = true;
  if (at < s.size() && s[at] == ':') {
    if (!Digits(s, at + 1, 2, w.second)) return false;
    at += 3;
    if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
      ++at;
      int scale = 100;
      const std::size_t first = at;
      // Digits after the third are read but add nothing, as scale has reached 0: ".5" gives 500
      // and ".1234" gives 123.
      for (; at < s.size() && Digit(s[at]); ++at, scale /= 10) out.millis += (s[at] - '0') * scale;
      if (at == first) return false;
    }
  }
  // Second 60 is let through for leap seconds; UnixSecondsOf counts it as the first second of the
  // next minute.
  if (w.hour > 23 || w.minute > 59 || w.second > 60) return false;
  if (at == s.size()) return true;
  if (s[at] == 'Z') {
    out.hasZone = true;
    return at + 1 == s.size();
  }
  if (s[at] != '+' && s[at] != '-') return false;
  const int sign = s[at] == '-' ? -1 : 1;
  int hh = 0, mm = 0;
  if (!Digits(s, at + 1, 2, hh)) return false;
  std::size_t m = at + 3;
  if (m < s.size() && s[m] == ':') ++m;
  // The offset has to end the text, so anything after its minutes is refused.
  if (!Digits(s, m, 2, mm) || m + 2 != s.size() || hh > 23 || mm > 59) return false;
  out.hasZone = true;
  out.offsetMinutes = sign * (hh * 60 + mm);
  return true;
}

std::int64_t UnixSecondsOf(const IsoStamp& s) {
  const CivilTime& w = s.written;
  // An eastern offset is taken away to reach UTC: 10:00+02:00 is 08:00. Fractions of a second are
  // not counted.
  return DaysFromCivil(w.year, w.month, w.day) * 86400 + w.hour * 3600 + w.minute * 60 + w.second -
         static_cast<std::int64_t>(s.offsetMinutes) * 60;
}

void SetLastCall(UserView u, const CivilTime& t) {
  u.SetLastCallDate(RecordDate(t.year, t.month, t.day));
  u.SetLastCallTime(RecordTime(t.hour, t.minute));
}

void SetFirstCall(UserView u, const CivilTime& t) { u.SetFirstCallDate(RecordDate(t.year, t.month, t.day)); }

namespace {

bool LocalOfStamp(const IsoStamp& s, CivilTime& out) {
  if (!s.hasZone) {
    out = s.written;
    return true;
  }
  return LocalTimeOf(UnixSecondsOf(s), out);
}

}  // namespace

void SetLastCallStamp(UserView u, const IsoStamp& s) {
  CivilTime t;
  // A moment out of range leaves the user's date and time as they were.
  if (!LocalOfStamp(s, t)) return;
  SetLastCall(u, t);
  // Has to follow SetLastCall, which writes "00:00" for a stamp without a time.
  if (!s.hasTime) u.SetLastCallTime("");
}

void SetFirstCallStamp(UserView u, const IsoStamp& s) {
  CivilTime t;
  if (LocalOfStamp(s, t)) SetFirstCall(u, t);
}

std::int64_t DecimalValue(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size() || !Digit(s[i])) return 0;
  std::int64_t v = 0;
  for (; i < s.size() && Digit(s[i]); ++i) {
    const int d = s[i] - '0';
    // Tested before multiplying, so v never overflows: after 922337203685477580 a 7 still fits,
    // while an 8 stops at INT64_MAX.
    if (v > (INT64_MAX - d) / 10) {
      v = INT64_MAX;
      break;
    }
    v = v * 10 + d;
  }
  return negative ? -v : v;
}

std::uint64_t HexValue(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::uint64_t v = 0;
  // Stops after 16 digits, so that further ones do not push the first out of the 64 bits. There is
  // no prefix handling: "0x1F" ends at the "x" and gives 0.
  for (int n = 0; i < s.size() && n < 16; ++i, ++n) {
    const char c = s[i];
    int d;
    if (Digit(c)) d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v << 4 | static_cast<std::uint64_t>(d);
  }
  return v;
}

std::int32_t CountField(std::int64_t v) {
  if (v < 0) return 0;
  return v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
}

// Part of a kilobyte is dropped: 2047 bytes give 1.
std::int32_t KilobytesField(std::int64_t bytes) { return CountField(bytes / 1024); }

std::uint16_t LevelField(std::int64_t v) {
  if (v < 0) return 0;
  return v > UINT16_MAX ? UINT16_MAX : static_cast<std::uint16_t>(v);
}

std::uint8_t SexByte(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size()) return 0;
  switch (s[i]) {
    case 'M': case 'm': return 1;
    case 'F': case 'f': return 2;
    default: return 0;
  }
}

void SetNames(UserView u, std::string_view name, std::string_view handle) {
  // RecordNames makes the same choice; change both together, or a walk compares names that the
  // record does not show.
  u.SetName(name.empty() ? handle : name);
  u.SetHandle(handle);
}

UserNames RecordNames(std::string_view name, std::string_view handle) {
  constexpr std::size_t kField = 35;
  // Cut before it can stand in for the name, so both results have the field's length. They are
  // views into the caller's text, which has to outlive them.
  handle = handle.substr(0, std::min(handle.size(), kField));
  return {name.empty() ? handle : name.substr(0, std::min(name.size(), kField)), handle};
}

std::string_view UpTo(std::string_view s, std::string_view stops) {
  // A byte loop: the fields are short and the stops few.
  for (std::size_t i = 0; i < s.size(); ++i)
    for (char c : stops)
      if (s[i] == c) return s.substr(0, i);
  return s;
}
