// DORINFOx.DEF.
#include "adapters/dorinfo.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "util/number_parse.h"
#include "util/text.h"

namespace {

// Reads a DORINFO file into a DropSession and converts between its file name and the node number
// in both directions. No line read here gives the node, so ParseDorInfo takes it from the path
// through DorInfoNode. DorInfoHexName and DorInfoLetterName go the other way, and their names
// differ from node 10 on.
constexpr std::size_t kLeastLines = 12;
constexpr std::size_t kMostLines = 13;

String JoinName(const String& first, const String& last) {
  if (last.empty() || last == first) return first;
  return first + " " + last;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void ParseDorInfo(const DropFileText& text, DropSession& s) {
  CheckLineCount(text, kLeastLines, kMostLines, "DORINFO");
  s.kind = DropFileKind::kDorInfo;
  s.path = text.path;
  s.boardName = FieldText(text, 1);
  s.sysopName = JoinName(FieldText(text, 2), FieldText(text, 3));
  s.comPort = FieldComPort(text, 4, false);
  // "38400 BAUD,N,8,1": the number in front.
  const String speed = FieldText(text, 5);
  std::size_t digits = 0;
  while (digits < speed.size() && speed[digits] >= '0' && speed[digits] <= '9') ++digits;
  std::optional<std::uint32_t> baud = ParseDecimal<std::uint32_t>(speed.substr(0, digits), 0, UINT32_MAX);
  // The number must end at the end of the line, a blank or a comma: "38400 BAUD,N,8,1" has five
  // digits and a blank after them, while "38400BAUD" is refused.
  if (!baud || (digits < speed.size() && speed[digits] != ' ' && speed[digits] != ','))
    FieldFailure(text, 5, "the baud rate must be a number, as in 38400 BAUD,N,8,1.");
  s.baud = s.comPort == 0 ? 0 : *baud;
  s.name = JoinName(FieldText(text, 7), FieldText(text, 8));
  if (s.name.empty()) FieldFailure(text, 7, "the caller's name is empty.");
  s.location = FieldText(text, 9);
  s.ansi = FieldNumber(text, 10, 0, 2, "the graphics mode") != 0;
  s.security = static_cast<std::uint16_t>(FieldNumber(text, 11, 0, 65535, "the security level"));
  s.minutesLeft = static_cast<std::uint16_t>(
      std::min<std::int64_t>(FieldNumber(text, 12, 0, INT32_MAX, "the minutes left"), 65535));
  // Called for its check alone, the value is dropped: an absent line passes, a number other than
  // -1 or 0 ends the start-up.
  OptionalNumber(text, 13, -1, 0, "the serial driver");
  s.node = DorInfoNode(text.path);
}

std::uint8_t DorInfoNode(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (DropFileKindFromName(name) != DropFileKind::kDorInfo) return 0;
  // 7 is the length of "DORINFO" and 11 adds ".DEF". The kind check above guarantees 12 or 13
  // characters, so one or two are left.
  std::string_view node = name.substr(7, name.size() - 11);
  if (node.size() == 1) {
    char c = node[0];
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    // Decided before the hexadecimal reading, which would give 0, the value for no node.
    if (c == '0') return 10;
    // A lower-case letter after an upper-case name: 'a' is node 11.
    if (c >= 'a' && c <= 'z' && name.substr(0, 7) == "DORINFO") return static_cast<std::uint8_t>(11 + (c - 'a'));
  }
  int value = 0;
  for (char c : node) {
    int d = HexDigit(c);
    if (d < 0) return 0;
    // "1F" goes 0 * 16 + 1 = 1, then 1 * 16 + 15 = 31. Two digits reach 255 at most, so the cast
    // below loses nothing.
    value = value * 16 + d;
  }
  return static_cast<std::uint8_t>(value);
}

std::string DorInfoHexName(std::uint8_t node) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string n;
  if (node >= 16) n += kHex[node / 16];
  n += kHex[node % 16];
  return "DORINFO" + n + ".DEF";
}

std::string DorInfoLetterName(std::uint8_t node) {
  if (node < 10) return DorInfoHexName(node);
  if (node == 10) return "DORINFO0.DEF";
  // Letters a to z cover nodes 11 to 36; from 37 on the empty name tells that this form has none.
  if (node - 11 >= 26) return {};
  return std::string("DORINFO") + static_cast<char>('a' + (node - 11)) + ".DEF";
}
