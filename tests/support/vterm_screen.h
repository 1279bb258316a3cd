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

class AnsiTerminal {
 public:
  AnsiTerminal();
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
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace vterm_screen
