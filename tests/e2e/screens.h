// Screens of the end-to-end tests: an 80x25 grid of PC cells, and the three
// decoders that turn what a terminal received into one: libvterm for ANSI
// (fed CP437 bytes, as the caller's link carries them, or UTF-8, as the
// sysop's terminal is drawn), an AVATAR decoder written from the command
// table, and a filter that takes the telnet commands out of a caller's
// stream the way a telnet client does before its terminal sees the bytes.
#pragma once

#include <vterm.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "util/cp437.h"

namespace e2e {

constexpr int kCols = 80;
constexpr int kRows = 25;

// 80x25 cells, character then attribute, as the .BIN capture holds them.
struct PcScreen {
  std::array<std::uint8_t, 4000> cells{};

  static int Index(int x, int y) { return ((y - 1) * kCols + (x - 1)) * 2; }  // 1-based
  std::uint8_t Char(int x, int y) const { return cells[Index(x, y)]; }
  std::uint8_t Attr(int x, int y) const { return cells[Index(x, y) + 1]; }
  void Set(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    cells[Index(x, y)] = ch;
    cells[Index(x, y) + 1] = attr;
  }
  // The characters of row y, columns from..to (1-based), 0 read as a space.
  std::string Row(int y, int from = 1, int to = kCols) const {
    std::string s;
    for (int x = from; x <= to; ++x) s += static_cast<char>(Char(x, y) == 0 ? ' ' : Char(x, y));
    return s;
  }
  // Every row, one a line, for failure messages; CP437 shown as UTF-8.
  std::string Text(int fromRow = 1, int toRow = kRows) const {
    std::string s;
    for (int y = fromRow; y <= toRow; ++y) s += Cp437ToUtf8(Row(y)) + "\n";
    return s;
  }
  // True when text stands anywhere on rows fromRow..toRow.
  bool Shows(std::string_view text, int fromRow = 1, int toRow = kRows) const {
    for (int y = fromRow; y <= toRow; ++y)
      if (Row(y).find(text) != std::string::npos) return true;
    return false;
  }
};

// Cells that differ between two screens on rows fromRow..toRow, as text for a
// failure message; empty when they agree. A blank cell (space, 0 or 0xFF)
// shows only its background, so only that is compared there; skip(x, y)
// leaves cells out (an animation that runs while the screens are read).
template <class Skip>
std::string Differences(const PcScreen& a, const PcScreen& b, int fromRow, int toRow, Skip skip) {
  std::string out;
  int shown = 0;
  auto blank = [](std::uint8_t c) { return c == ' ' || c == 0 || c == 0xFF; };
  for (int y = fromRow; y <= toRow; ++y)
    for (int x = 1; x <= kCols; ++x) {
      if (skip(x, y)) continue;
      std::uint8_t ca = a.Char(x, y), cb = b.Char(x, y), aa = a.Attr(x, y), ab = b.Attr(x, y);
      bool same = blank(ca) && blank(cb) ? (aa & 0x70) == (ab & 0x70) : ca == cb && aa == ab;
      if (same) continue;
      if (++shown <= 12) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%d,%d): %02X/%02X vs %02X/%02X\n", x, y, ca, aa, cb, ab);
        out += buf;
      }
    }
  if (shown > 12) out += "... " + std::to_string(shown - 12) + " more\n";
  return out;
}
inline std::string Differences(const PcScreen& a, const PcScreen& b, int fromRow, int toRow) {
  return Differences(a, b, fromRow, toRow, [](int, int) { return false; });
}

// An ANSI terminal: libvterm's 80x25 screen read back as PC cells. Fed
// either CP437 bytes (a caller's terminal) or UTF-8 (the sysop's terminal).
class VtScreen {
 public:
  explicit VtScreen(bool utf8Input) : utf8Input_(utf8Input) {
    vt_ = vterm_new(kRows, kCols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtScreen() { vterm_free(vt_); }
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void Feed(std::string_view bytes) {
    std::string utf8 = utf8Input_ ? std::string(bytes) : Cp437TextToUtf8(bytes);
    if (!utf8.empty()) vterm_input_write(vt_, utf8.data(), utf8.size());
  }

  PcScreen Screen() const {
    PcScreen s;
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kCols; ++x) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &cell);
        std::uint32_t cp = cell.chars[0];
        std::uint8_t ch = cp == 0 ? ' ' : UnicodeToCp437(cp);
        int fg = Colour(cell.fg, 7, true);
        int bg = Colour(cell.bg, 0, false);
        if (cell.attrs.bold && fg < 8) fg += 8;
        std::uint8_t attr = static_cast<std::uint8_t>(fg | (bg & 7) << 4 | (cell.attrs.blink ? 0x80 : 0));
        s.Set(x, y, ch, attr);
      }
    return s;
  }

  int CursorX() const { return Cursor().col + 1; }
  int CursorY() const { return Cursor().row + 1; }

 private:
  // A PC colour from an ANSI colour index: the ANSI order is red before blue.
  static int Colour(const VTermColor& c, int dflt, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return dflt;
    if (!VTERM_COLOR_IS_INDEXED(&c)) return dflt;
    static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int i = c.indexed.idx;
    if (i < 8) return kAnsiToPc[i];
    if (i < 16) return kAnsiToPc[i - 8] + 8;
    return dflt;
  }
  VTermPos Cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }

  bool utf8Input_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// An AVATAR terminal: ^L, ^Y and the ^V commands over plain text.
class AvatarScreen {
 public:
  AvatarScreen() { Fill(1, 1, kRows, kCols, ' ', 7); }
  void Feed(std::string_view bytes) {
    for (char c : bytes) Byte(static_cast<std::uint8_t>(c));
  }
  PcScreen Screen() const { return s_; }
  int CursorX() const { return x_; }
  int CursorY() const { return y_; }

 private:
  void Fill(int x0, int y0, int rows, int cols, std::uint8_t ch, std::uint8_t attr) {
    for (int y = y0; y < y0 + rows && y <= kRows; ++y)
      for (int x = x0; x < x0 + cols && x <= kCols; ++x) s_.Set(x, y, ch, attr);
  }
  void LineFeed() {
    if (y_ < kRows) {
      ++y_;
      return;
    }
    std::memmove(s_.cells.data(), s_.cells.data() + 160, 160 * (kRows - 1));
    Fill(1, kRows, 1, kCols, ' ', attr_);
  }
  void Text(std::uint8_t b) {
    if (b == 7) return;
    if (b == 8) { if (x_ > 1) --x_; return; }
    if (b == 10) { LineFeed(); return; }
    if (b == 13) { x_ = 1; return; }
    s_.Set(x_, y_, b, attr_);
    if (++x_ > kCols) {
      x_ = 1;
      LineFeed();
    }
  }
  // The length of the ^V command collected so far; 0 while not yet known.
  std::size_t CommandLength() const {
    if (pending_.size() < 2) return 0;
    switch (static_cast<std::uint8_t>(pending_[1])) {
      case 1: return 3;
      case 8: return 4;
      case 10: case 11: return 7;
      case 12: return 5;
      case 13: return 6;
      case 25: return pending_.size() < 3 ? 0 : 4 + static_cast<std::uint8_t>(pending_[2]);
      default: return 2;
    }
  }
  void Byte(std::uint8_t b) {
    if (pending_.empty()) {
      if (b == 0x0C) {  // clear screen in attribute 3, cursor home
        attr_ = 3;
        Fill(1, 1, kRows, kCols, ' ', attr_);
        x_ = y_ = 1;
      } else if (b == 0x16 || b == 0x19) {
        pending_ += static_cast<char>(b);
      } else {
        Text(b);
      }
      return;
    }
    pending_ += static_cast<char>(b);
    bool done = pending_[0] == 0x19 ? pending_.size() == 3 : CommandLength() != 0 && pending_.size() == CommandLength();
    if (!done) return;
    std::string c;
    c.swap(pending_);
    Command(c);
  }
  void Command(const std::string& c) {
    auto at = [&c](std::size_t i) { return static_cast<std::uint8_t>(c[i]); };
    if (at(0) == 0x19) {  // ^Y char count: repeat
      for (int i = 0; i < at(2); ++i) Text(at(1));
      return;
    }
    switch (at(1)) {
      case 1: attr_ = at(2) & 0x7F; break;
      case 2: attr_ |= 0x80; break;
      case 3: if (y_ > 1) --y_; break;
      case 4: if (y_ < kRows) ++y_; break;
      case 5: if (x_ > 1) --x_; break;
      case 6: if (x_ < kCols) ++x_; break;
      case 7: Fill(x_, y_, 1, kCols + 1 - x_, ' ', attr_); break;
      case 8:
        if (at(2) >= 1 && at(2) <= kRows && at(3) >= 1 && at(3) <= kCols) {
          y_ = at(2);
          x_ = at(3);
        }
        break;
      case 12: attr_ = at(2) & 0x7F; Fill(x_, y_, at(3), at(4), ' ', attr_); break;
      case 13: attr_ = at(2); Fill(x_, y_, at(4), at(5), at(3), attr_); break;
      case 25:
        for (int i = 0; i < at(c.size() - 1); ++i)
          for (std::size_t j = 0; j < at(2); ++j) Byte(at(3 + j));
        break;
      default: break;
    }
  }

  PcScreen s_;
  int x_ = 1, y_ = 1;
  std::uint8_t attr_ = 7;
  std::string pending_;  // a command being collected
};

// Takes telnet commands out of a stream (answering none of them): IAC IAC
// is a data byte 255, option commands and sub-negotiations vanish.
class TelnetFilter {
 public:
  std::string Filter(std::string_view in) {
    std::string out;
    for (char ch : in) {
      auto b = static_cast<std::uint8_t>(ch);
      switch (state_) {
        case State::kData:
          if (b == 255) state_ = State::kIac;
          else out += ch;
          break;
        case State::kIac:
          if (b == 255) { out += ch; state_ = State::kData; }
          else if (b >= 251) state_ = State::kOption;
          else if (b == 250) state_ = State::kSub;
          else state_ = State::kData;
          break;
        case State::kOption: state_ = State::kData; break;
        case State::kSub: if (b == 255) state_ = State::kSubIac; break;
        case State::kSubIac: state_ = b == 240 ? State::kData : State::kSub; break;
      }
    }
    return out;
  }
  // Whether any telnet command came by.
  bool SawCommands() const { return sawCommands_; }
  std::string FilterAndNote(std::string_view in) {
    for (char ch : in) if (static_cast<std::uint8_t>(ch) == 255) sawCommands_ = true;
    return Filter(in);
  }

 private:
  enum class State : std::uint8_t { kData, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
  bool sawCommands_ = false;
};

}  // namespace e2e
