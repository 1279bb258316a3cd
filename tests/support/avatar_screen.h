// An independent AVATAR terminal for tests: an 80x25 PC screen decoding the
// AVATAR commands (^L, ^Y and the ^V set) and plain text, written from the
// command table rather than from the kit's interpreter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace avatar_screen {

class AvatarTerminal {
 public:
  AvatarTerminal();
  void Feed(std::string_view bytes);
  std::uint8_t CharAt(int x, int y) const { return cells_[Index(x, y)]; }  // 1-based
  std::uint8_t AttrAt(int x, int y) const { return cells_[Index(x, y) + 1]; }
  int CursorX() const { return x_; }
  int CursorY() const { return y_; }

 private:
  static int Index(int x, int y) { return ((y - 1) * 80 + (x - 1)) * 2; }
  void Byte(std::uint8_t b);
  void Command(const std::string& s);  // a complete ^L, ^Y or ^V sequence
  void Text(std::uint8_t b);
  void Fill(int x0, int y0, int rows, int cols, std::uint8_t ch, std::uint8_t attr);
  void LineFeed();

  std::array<std::uint8_t, 4000> cells_{};
  int x_ = 1, y_ = 1;
  std::uint8_t attr_ = 7;
  bool insert_ = false;
  std::string pending_;  // a command being collected
};

}  // namespace avatar_screen
