// What the board adapters share to turn a board's own user data into the
// door's user record image: dates and times in the record's forms, numbers
// kept in their fields, the sex byte, and the name a list row can show.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/pstring.h"
#include "util/user_record.h"

// A date and time as a calendar shows it.
struct CivilTime {
  int year = 0, month = 0, day = 0;  // full year, 1-12, 1-31
  int hour = 0, minute = 0, second = 0;
};

// True for a date that can be: month 1-12, a day the month has, year 1-9999.
bool ValidDate(int year, int month, int day);

// "MM-DD-YY", the record's date form; empty for a date that cannot be.
PString<8> RecordDate(int year, int month, int day);
// "HH:MM", the record's time form; empty for a time that cannot be.
PString<5> RecordTime(int hour, int minute);

// Days from 1970-01-01 to the date (negative before it).
std::int64_t DaysFromCivil(int year, int month, int day);
// The date and time a count of seconds from 1970-01-01 00:00 stands for
// (no zone: the count is taken as it is).
CivilTime CivilOf(std::int64_t seconds);

// The local date and time of a moment (seconds since 1970 UTC), in the
// time zone of this machine (TZ); false when it is out of range.
bool LocalTimeOf(std::int64_t unixSeconds, CivilTime& out);

// The offsets from UTC of the days LocalTimeOf was asked about, for the
// zone setting they were found in: the C library's conversion costs more
// than the rest of a record.
struct LocalTimeCacheState {
  static constexpr std::size_t kDays = 256;  // a power of two
  struct Day {
    bool valid = false;
    std::int64_t day = 0;  // days since 1970-01-01 UTC
    long offset = 0;       // seconds east of UTC, all that day
  };
  bool known = false;
  int held = 0;       // HeldLocalZones alive: while any is, TZ is not looked at again
  std::string zone;  // TZ as it was when the days were found
  std::array<Day, kDays> days{};
};

extern LocalTimeCacheState LocalTimeCache;

void ResetLocalTimeCache();

// While one lives, LocalTimeOf takes the zone as TZ was when it was made:
// one look at the environment for a block of records, not one a date.
struct HeldLocalZone {
  HeldLocalZone();
  ~HeldLocalZone();
  HeldLocalZone(const HeldLocalZone&) = delete;
  HeldLocalZone& operator=(const HeldLocalZone&) = delete;
};

// A date, optionally with a time and a zone, in the ISO forms boards write:
// "YYYY-MM-DD", then "T" or a blank and "hh:mm", ":ss", ".fff", then "Z" or
// "+hh:mm", "-hh:mm", "+hhmm". The compact form "YYYYMMDDThhmmss[Z]" too.
struct IsoStamp {
  CivilTime written;      // the fields as written
  bool hasTime = false;   // a time of day was written
  bool hasZone = false;   // "Z" or an offset was written
  int offsetMinutes = 0;  // the offset east of UTC
  int millis = 0;         // fractions of a second, in milliseconds
};
bool ParseIsoStamp(std::string_view s, IsoStamp& out);

// The moment a zoned stamp stands for, as seconds since 1970 UTC.
std::int64_t UnixSecondsOf(const IsoStamp& s);

// Sets LastCallDate and LastCallTime, or FirstCallDate, from a moment shown
// in local time.
void SetLastCall(UserView u, const CivilTime& local);
void SetFirstCall(UserView u, const CivilTime& local);
// The same from a stamp: one with a zone is a moment, shown in local time;
// one without is taken as local time already.
void SetLastCallStamp(UserView u, const IsoStamp& s);
void SetFirstCallStamp(UserView u, const IsoStamp& s);

// An optionally signed run of decimal digits after leading blanks; 0 for
// anything else. Values beyond 64 bits stop at the largest.
std::int64_t DecimalValue(std::string_view s);
// Hexadecimal digits after leading blanks (64 bits); 0 for anything else.
std::uint64_t HexValue(std::string_view s);

// A count kept in a signed 32-bit field: negatives are 0, larger values the
// largest the field holds.
std::int32_t CountField(std::int64_t v);
// Kilobytes from a byte count, for the K fields.
std::int32_t KilobytesField(std::int64_t bytes);
// A security level in the record's 16 bits.
std::uint16_t LevelField(std::int64_t v);

// The record's sex byte: 1 for male (M), 2 for female (F), 0 for anything
// else (unknown, not given); the first letter counts, in either case.
std::uint8_t SexByte(std::string_view s);

// Sets Name and Handle. A user without a real name is listed by the handle,
// so that the list row is never empty for a user the board has.
void SetNames(UserView u, std::string_view name, std::string_view handle);

// A listed user's names as SetNames stores them (CP437, each cut to the 35
// characters of its field, the name the handle when there is no real name),
// for a walk that compares names before it reads anything else of a user.
struct UserNames {
  std::string_view name, handle;
};
UserNames RecordNames(std::string_view name, std::string_view handle);

// What a walk asks of each user's names: true stops the walk there. The
// names are valid only while the test runs.
struct NameTest {
  using Matches = bool (*)(const void* context, const UserNames& names);
  NameTest() = default;
  NameTest(Matches m, const void* c, std::string_view h = {}) : matches(m), context(c), holds(h) {}
  Matches matches = nullptr;
  const void* context = nullptr;
  // Printable ASCII but "?", its letters in upper case, or empty: text that
  // the name or the handle of every user the test says yes to holds, each
  // letter in either case. A reader of text whose CP437 keeps printable
  // ASCII as it is and makes no other from anything else (but "?") may,
  // in a walk that is not numbered, pass over users whose bytes do not
  // hold it anywhere without asking the test about them.
  std::string_view holds;
  bool operator()(const UserNames& n) const { return matches(context, n); }
};

// Where a walk through a base stands, in the base's own terms, and the user
// it stopped at.
struct UserWalk {
  std::int64_t next = 0;     // where the next user is looked for: a byte offset, an id; 0 at the start
  std::int32_t index = -1;   // the user it stopped at, counted from 0 among the users listed
  std::int64_t at = 0;       // that user's place: its first byte, its id
  std::uint32_t length = 0;  // and the length of its bytes
  // False for a walk that never asks which user it stopped at (a search):
  // index is then not kept, and a reader may test a user's names before it
  // looks at whether the board lists the user, so that a user whose names
  // do not match costs no more than its names. Its test must then be one
  // that looks at the names alone.
  bool numbered = true;
};

// Text up to the first of the stop bytes (and never past the end).
std::string_view UpTo(std::string_view s, std::string_view stops);
