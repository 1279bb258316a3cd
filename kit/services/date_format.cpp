// Date and flag formatting.
#include "kit/services/date_format.h"

#include "kit/core/board_images.h"
#include "kit/services/language.h"
#include "util/text.h"

// Cuts a date into its MM, DD and YY digits, checks their ranges and reorders them. Style 0 is
// replaced from the user record first, so that value passes the same 1-4 check.
String FormatDate(std::string_view date, std::uint8_t style) {
  PString<8> d(date);
  const PString<2> mm(d.substr(0, 2)), dd(d.substr(3, 2)), yy(d.substr(6, 2));
  auto month = static_cast<std::uint8_t>(StrToLong(mm));
  auto day = static_cast<std::uint8_t>(StrToLong(dd));
  auto year = static_cast<std::uint8_t>(StrToLong(yy));
  if (month < 1 || month > 12 || day < 1 || day > 31 || year > 99) return String("Invalid  ");
  if (style == 0) style = ExitInfo.User().DateFormat();
  if (style < 1 || style > 4) style = 4;
  String r;
  switch (style) {
    // The trailing space brings numeric styles to the nine characters of DD-Mmm-YY.
    case 1: r = dd + "-" + mm + "-" + yy + " "; break;
    case 2: r = mm + "-" + dd + "-" + yy + " "; break;
    case 3: r = yy + "-" + mm + "-" + dd + " "; break;
    default:
      // Month 1 asks for text 384, "Jan", month 12 for 395, "Dec".
      r = dd + "-" + LangText(static_cast<std::uint16_t>(383 + month)) + "-" + yy;
      break;
  }
  return r;
}

PString<8> FlagString(std::uint8_t flags) {
  PString<8> r;
  for (int i = 0; i < 8; ++i) r.push_back((flags >> i) & 1 ? 'X' : '-');
  return r;
}
