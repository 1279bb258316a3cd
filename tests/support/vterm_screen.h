// An independent ANSI terminal for tests: libvterm's 80x25 screen, fed CP437
// bytes and read back as PC cells (character and attribute).
#pragma once

#include <cstdint>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace vterm_screen {

struct PcCell {
  std::uint8_t ch = ' ';   // CP437 byte; an empty cell reads as a space
  std::uint8_t attr = 7;   // PC attribute: ANSI colours mapped back, bold as intensity
};

// How the terminal takes the control bytes other than BEL, BS, LF, CR and
// ESC: as a VT terminal does (ignored, FF as a line feed), or drawn as the
// PC's glyphs (0x0C as the female sign, 0x19 as an arrow down), as a PC's
// ANSI driver and the terminals modelled on it show them.
enum class Controls { kVt, kPcGlyphs };

class AnsiTerminal {
 public:
  explicit AnsiTerminal(Controls controls = Controls::kVt);
  ~AnsiTerminal();
  AnsiTerminal(const AnsiTerminal&) = delete;
  AnsiTerminal& operator=(const AnsiTerminal&) = delete;

  // Feeds the bytes a caller received; bytes 0x80 and up are CP437 glyphs.
  void Feed(std::string_view cp437);
  // Cell (x, y), 1-based.
  PcCell At(int x, int y) const;
  int CursorX() const;  // 1-based
  int CursorY() const;

 private:
  Controls controls_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace vterm_screen
