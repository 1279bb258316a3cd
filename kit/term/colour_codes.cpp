// Colour codes: collected character by character, then acted on through the
// remote sequences.
#include "kit/term/colour_codes.h"

#include <string_view>

#include "kit/core/console.h"
#include "kit/term/macro_codes.h"
#include "kit/term/remote_sequences.h"
#include "util/text.h"

ColourCodesState ColourCodes;

void ResetColourCodes() { ColourCodes.ColourCodeBuffer.clear(); }

namespace {

// Characters a colour code may hold while it is collected.
bool IsColourCodeChar(char upper) {
  if (upper >= '0' && upper <= '9') return true;
  if (upper >= 'A' && upper <= 'H') return true;
  switch (upper) {
    case '+': case ',': case '-': case ':': case 'L': case 'S': case 'X': case 'Y': case '`':
      return true;
    default:
      return false;
  }
}

bool IsCodeLetter(char upper) {
  return (upper >= 'A' && upper <= 'H') || upper == 'L' || upper == 'S' || upper == 'X' ||
         upper == 'Y';
}

bool IsParamChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == ':';
}

// A coordinate of X, Y or G: absolute, or relative to the cursor when it
// begins with a sign. A relative result below 1 becomes 1, and so does any
// result of G.
int Coordinate(std::string_view text, int cursor, bool floorAbsolute) {
  String t = Trim(text);
  int v = StrToLong(t);
  bool relative = t[0] == '+' || t[0] == '-';
  if (relative) v += cursor;
  return ((relative || floorAbsolute) && v < 1) ? 1 : v;
}

int LowByte(std::int32_t v) { return static_cast<int>(static_cast<std::uint8_t>(v)); }

// Acts on a complete colour code: its letter and the text after it.
void ActOnCode(std::string_view code) {
  const char letter = UpperChar(code.empty() ? '\0' : code[0]);
  const std::string_view rest = code.empty() ? code : code.substr(1);
  const std::int32_t n = StrToLong(rest);
  const std::size_t comma = rest.find(',');
  switch (letter) {
    case 'A':  // attribute
      if (Terminal.AnsiMode || Terminal.AvatarMode) {
        console::SetTextAttr(static_cast<std::uint8_t>(n));
        SendColour();
      }
      return;
    case 'B': DoorTextBackground(static_cast<std::uint8_t>(n)); return;
    case 'F': DoorTextColor(static_cast<std::uint8_t>(n)); return;
    case 'X': DoorGotoXY(LowByte(Coordinate(rest, console::WhereX(), false)), console::WhereY()); return;
    case 'Y': DoorGotoXY(console::WhereX(), LowByte(Coordinate(rest, console::WhereY(), false))); return;
    case 'G':  // x,y; without a comma there is no position
      if (comma == std::string_view::npos) return;
      DoorGotoXY(LowByte(Coordinate(rest.substr(0, comma), console::WhereX(), true)),
                 LowByte(Coordinate(rest.substr(comma + 1), console::WhereY(), true)));
      return;
    case 'D':  // character code, count; without a comma nothing is repeated
      if (comma == std::string_view::npos) return;
      DoorRepeatChar(static_cast<char>(StrToLong(rest.substr(0, comma))),
                     static_cast<std::uint8_t>(StrToLong(rest.substr(comma + 1))));
      return;
    case 'E': DoorClrEol(); return;
    case 'H': DoorHighVideo(); return;
    case 'L': DoorLowVideo(); return;
    case 'S': DoorClrScr(); return;
    default: return;  // C: the line was centred before processing
  }
}

}  // namespace

void CentreLine(String m) {
  std::size_t p;
  while ((p = m.find('`')) != std::string_view::npos) {
    m.erase(p);
    while (p < m.size() && IsColourCodeChar(UpperChar(m[p])) && m[p] != ':' && m[p] != '`')
      m.erase(p);
    if (m[p] == ':') m.erase(p);
  }
  // Each macro code's text once, in place, left to right; the inserted text
  // is not scanned again. A prefix without a letter counts as nothing.
  String text;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const char c = m[i];
    if (c == 0x06 || c == 0x0B) {
      if (i + 1 < m.size()) text += MacroMeasureText(c, m[++i]);
      continue;
    }
    text += c;
  }
  if ((p = text.find('\n')) != std::string_view::npos) text.truncate(p);
  if ((p = text.find('\r')) != std::string_view::npos) text.truncate(p);
  const int column = text.size() <= 80 ? 41 - static_cast<int>(text.size()) / 2 : 1;
  DoorGotoXY(column, console::WhereY());
}

String ExpandChar(char c) {
  PString<10>& buf = ColourCodes.ColourCodeBuffer;
  if (c != '`' && buf.empty()) return ExpandMacroChar(c);
  const char upper = UpperChar(c);
  if (!IsColourCodeChar(upper)) {
    String text = buf + c;
    buf.clear();
    return text;
  }
  buf.push_back(c);
  const bool broken = (buf.size() == 2 && !IsCodeLetter(upper)) ||
                      (buf.size() > 2 && !IsParamChar(buf.back()));
  if (broken) {
    String text = buf == "``" ? String("`") : String(buf);
    buf.clear();
    return text;
  }
  if (c != ':') return String();
  String code(buf.substr(1, buf.size() - 2));
  buf.clear();
  ActOnCode(code);
  return String();
}
