// The AVATAR terminal of the tests.
#include "tests/support/avatar_screen.h"

#include <algorithm>
#include <cstring>

namespace avatar_screen {

AvatarTerminal::AvatarTerminal() { Fill(1, 1, 25, 80, ' ', 7); }

void AvatarTerminal::Feed(std::string_view bytes) {
  for (char c : bytes) Byte(static_cast<std::uint8_t>(c));
}

// Columns and rows count from 1, and an area reaching past column 80 or row 25 is cut there. The
// cursor stays where it is.
void AvatarTerminal::Fill(int x0, int y0, int rows, int cols, std::uint8_t ch, std::uint8_t attr) {
  for (int y = y0; y < y0 + rows && y <= 25; ++y)
    for (int x = x0; x < x0 + cols && x <= 80; ++x) {
      cells_[Index(x, y)] = ch;
      cells_[Index(x, y) + 1] = attr;
    }
}

void AvatarTerminal::LineFeed() {
  if (y_ < 25) {
    ++y_;
    return;
  }
  // A row is 160 bytes, a character and an attribute for each of 80 columns, so rows 2 to 25 move
  // up over row 1.
  std::memmove(cells_.data(), cells_.data() + 160, 160 * 24);
  Fill(1, 25, 1, 80, ' ', attr_);
}

void AvatarTerminal::Text(std::uint8_t b) {
  switch (b) {
    case 7: return;
    case 8: if (x_ > 1) --x_; return;
    case 10: LineFeed(); return;
    case 13: x_ = 1; return;
    default: break;
  }
  if (insert_) {  // the rest of the row moves right; column 80 falls off
    std::uint8_t* at = &cells_[Index(x_, y_)];
    // With the cursor at column 78, (80 - 78) * 2 = 4 bytes move: columns 78 and 79 go to 79 and
    // 80.
    std::memmove(at + 2, at, static_cast<std::size_t>(80 - x_) * 2);
  }
  cells_[Index(x_, y_)] = b;
  cells_[Index(x_, y_) + 1] = attr_;
  // The wrap comes at once, so a character written at column 80 of row 25 scrolls the screen.
  if (++x_ > 80) {
    x_ = 1;
    LineFeed();
  }
}

// Length of a complete ^V command, from its command byte; 0 while unknown.
static std::size_t CommandLength(const std::string& s) {
  if (s.size() < 2) return 0;
  switch (static_cast<std::uint8_t>(s[1])) {
    case 1: return 3;             // set attribute
    case 8: return 4;             // goto row, column
    case 10: case 11: return 7;   // scroll up / down
    case 12: return 5;            // clear area
    case 13: return 6;            // fill area
    // The third byte is the pattern's length, so nothing is known until it arrives; a pattern of 2
    // makes 6 bytes, the last being the repeat count.
    case 25: return s.size() < 3 ? 0 : 4 + static_cast<std::uint8_t>(s[2]);  // repeat pattern
    default: return 2;
  }
}

// While a command is pending, each byte belongs to it, so 0x0C as a parameter does not clear the
// screen.
void AvatarTerminal::Byte(std::uint8_t b) {
  if (pending_.empty()) {
    if (b == 0x0C) {  // clear screen: attribute 3, home
      attr_ = 3;
      Fill(1, 1, 25, 80, ' ', attr_);
      x_ = y_ = 1;
      insert_ = false;
      return;
    }
    if (b == 0x16 || b == 0x19) pending_ += static_cast<char>(b);
    else Text(b);
    return;
  }
  pending_ += static_cast<char>(b);
  bool done = pending_[0] == 0x19 ? pending_.size() == 3
                                  : (CommandLength(pending_) != 0 && pending_.size() == CommandLength(pending_));
  if (!done) return;
  std::string s;
  // pending_ must be empty before the command runs, since a repeated pattern feeds its bytes back
  // through Byte.
  s.swap(pending_);
  Command(s);
}

void AvatarTerminal::Command(const std::string& s) {
  auto at = [&s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  if (at(0) == 0x19) {  // repeat character
    for (int i = 0; i < at(2); ++i) Text(at(1));
    return;
  }
  const std::uint8_t cmd = at(1);
  // Insert mode ends with any ^V command but these two; repeat character has returned above and
  // keeps it too.
  if (cmd != 9 && cmd != 25) insert_ = false;
  switch (cmd) {
    case 1: attr_ = at(2) & 0x7F; break;
    case 2: attr_ |= 0x80; break;
    case 3: if (y_ > 1) --y_; break;
    case 4: if (y_ < 25) ++y_; break;
    case 5: if (x_ > 1) --x_; break;
    case 6: if (x_ < 80) ++x_; break;
    case 7: Fill(x_, y_, 1, 81 - x_, ' ', attr_); break;
    // Row comes before column, and a position off the screen leaves the cursor alone.
    case 8: if (at(2) >= 1 && at(2) <= 25 && at(3) >= 1 && at(3) <= 80) { y_ = at(2); x_ = at(3); } break;
    case 9: insert_ = true; break;
    case 12: attr_ = at(2) & 0x7F; Fill(x_, y_, at(3), at(4), ' ', attr_); break;
    case 13: attr_ = at(2); Fill(x_, y_, at(4), at(5), at(3), attr_); break;
    case 14: {  // delete character
      std::uint8_t* p = &cells_[Index(x_, y_)];
      std::memmove(p, p + 2, static_cast<std::size_t>(80 - x_) * 2);
      cells_[Index(80, y_)] = ' ';
      cells_[Index(80, y_) + 1] = attr_;
      break;
    }
    case 25:  // repeat pattern
      // The bytes 0x16 0x19 2 'a' 'b' 3 print "ababab"; going through Byte lets a pattern hold
      // commands.
      for (int i = 0; i < at(s.size() - 1); ++i)
        for (std::size_t j = 0; j < at(2); ++j) Byte(at(3 + j));
      break;
    default: break;  // scroll areas are not used by the tests
  }
}

}  // namespace avatar_screen
