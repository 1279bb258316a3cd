// DOOR.SYS.
#include "adapters/door_sys.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "util/number_parse.h"
#include "util/text.h"

namespace {

// Turns the numbered lines of a DOOR.SYS into a DropSession. Lines past the end read as empty, so
// a 31-line file goes through the same calls as a 52-line one and leaves the later fields empty or
// zero. The fallback from the caller's name to the alias waits until both lines have been read.
constexpr std::size_t kLeastLines = 31;
constexpr std::size_t kMostLines = 52;

// An empty or absent line counts as 0; one that holds something else than a number in range still
// ends the start-up.
std::int32_t Count(const DropFileText& text, std::size_t n, std::string_view what) {
  return static_cast<std::int32_t>(OptionalNumber(text, n, 0, INT32_MAX, what).value_or(0));
}

// Line 32: MM/DD/YY, or the Julian day number one board writes instead.
PString<8> BirthDate(const DropFileText& text) {
  const String s = FieldText(text, 32);
  // A number of five or more digits is taken as a day number, so 2451545 becomes 01-01-00. One
  // that lies outside JulianDayDate's years gives an empty date, with no second try as MM/DD/YY.
  if (std::optional<std::int64_t> day = ParseDecimal<std::int64_t>(s.view(), 0, 9999999); day && s.size() >= 5)
    return JulianDayDate(*day);
  return DropFileDate(s.view());
}

}  // namespace

void ParseDoorSys(DropFileText& text, DropSession& s) {
  // Must stay ahead of the count check, which can end the program with the password still in
  // memory. It needs the text to be writable.
  ForgetLine(text, kDoorSysPasswordLine);
  CheckLineCount(text, kLeastLines, kMostLines, "DOOR.SYS");
  s.kind = DropFileKind::kDoorSys;
  s.path = text.path;
  s.comPort = FieldComPort(text, 1, true);
  s.baud = static_cast<std::uint32_t>(FieldNumber(text, 2, 0, UINT32_MAX, "the baud rate"));
  if (s.comPort == 0) s.baud = 0;  // COM0: is the local console
  s.node = static_cast<std::uint8_t>(OptionalNumber(text, 4, 0, 255, "the node").value_or(0));
  s.name = FieldText(text, 10);
  s.location = FieldText(text, 11);
  s.voicePhone = FieldText(text, 12);
  s.dataPhone = FieldText(text, 13);
  s.security = static_cast<std::uint16_t>(FieldNumber(text, 15, 0, 65535, "the security level"));
  s.timesCalled = Count(text, 16, "the times called");
  s.lastCallDate = DropFileDate(FieldText(text, 17).view());
  std::optional<std::int64_t> minutes = OptionalNumber(text, 19, 0, INT32_MAX, "the minutes left");
  if (!minutes) minutes = FieldNumber(text, 18, 0, INT32_MAX, "the seconds left") / 60;
  s.minutesLeft = static_cast<std::uint16_t>(std::min<std::int64_t>(*minutes, 65535));
  const String graphics = UpperStr(FieldText(text, 20));
  if (graphics != "GR" && graphics != "NG" && graphics != "7E")
    FieldFailure(text, 20, "the graphics mode must be GR, NG or 7E.");
  s.screenRows = static_cast<std::uint16_t>(OptionalNumber(text, 21, 0, 255, "the page length").value_or(0));
  s.userNumber = Count(text, 26, "the user number");
  s.uploads = Count(text, 28, "the uploads");
  s.downloads = Count(text, 29, "the downloads");
  s.birthDate = BirthDate(text);
  s.sysopName = FieldText(text, 35);
  s.handle = FieldText(text, 36);
  // GR is a colour ANSI terminal; NG with line 39's Y one that takes ANSI in
  // mono.
  s.ansi = graphics == "GR" || UpperStr(FieldText(text, 39)) == "Y";
  s.lastCallTime = DropFileTime(FieldText(text, 45).view());
  s.uploadsK = Count(text, 48, "the KB uploaded");
  s.downloadsK = Count(text, 49, "the KB downloaded");
  s.comment = FieldText(text, 50);
  s.msgsPosted = static_cast<std::uint16_t>(std::min(Count(text, 52, "the messages left"), 65535));
  if (s.name.empty()) s.name = s.handle;
  if (s.name.empty()) FieldFailure(text, 10, "the caller's name is empty.");
}
