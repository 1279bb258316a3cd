// DOOR32.SYS.
#include "adapters/door32_sys.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Fills a DropSession from a drop file whose fields are known only by their line numbers. The line
// count is checked first, then the lines are read in order through FieldText and FieldNumber,
// which end the start-up on a bad line, so the caller gets no half-filled session back. The port
// is derived last, since it depends on the baud rate.
constexpr std::size_t kLines = 11;

}  // namespace

void ParseDoor32Sys(const DropFileText& text, DropSession& s) {
  CheckLineCount(text, kLines, kLines, "DOOR32.SYS");
  s.kind = DropFileKind::kDoor32Sys;
  s.path = text.path;
  s.commType = static_cast<int>(FieldNumber(text, 1, 0, 2, "the comm type"));
  s.commHandle = static_cast<int>(FieldNumber(text, 2, -1, INT_MAX, "the comm handle"));
  s.baud = static_cast<std::uint32_t>(FieldNumber(text, 3, 0, UINT32_MAX, "the baud rate"));
  s.boardName = FieldText(text, 4);
  s.userNumber = static_cast<std::int32_t>(FieldNumber(text, 5, 0, INT32_MAX, "the user number"));
  s.name = FieldText(text, 6);
  s.handle = FieldText(text, 7);
  if (s.name.empty()) s.name = s.handle;
  // Comes after the fallback, so both names must be empty to fail here.
  if (s.name.empty()) FieldFailure(text, 6, "the caller's name is empty.");
  s.security = static_cast<std::uint16_t>(FieldNumber(text, 8, 0, 65535, "the security level"));
  // Capped, not refused: 70000 minutes become 65535, where the cast alone would give 4464.
  s.minutesLeft = static_cast<std::uint16_t>(
      std::min<std::int64_t>(FieldNumber(text, 9, 0, INT32_MAX, "the minutes left"), 65535));
  switch (FieldNumber(text, 10, 0, 4, "the emulation")) {
    case 1: s.ansi = true; break;
    case 2: s.avatar = true; break;
    case 3: s.ansi = s.rip = true; break;
    case 4: s.ansi = true; break;  // "Max Graphics" terminals speak ANSI
    default: break;
  }
  s.node = static_cast<std::uint8_t>(FieldNumber(text, 11, 0, 255, "the node"));
  // No port line: a remote caller is on COM1, the driver's first port.
  s.comPort = s.baud == 0 ? 0 : 1;
}
