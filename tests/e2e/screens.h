// Screens of the end-to-end tests: an 80x25 grid of PC cells; the caller's
// ANSI and AVATAR terminals of tests/support read into one; the sysop's
// terminal (UTF-8 with colours, as the door draws it) through libvterm; and
// a filter that takes the telnet commands out of a caller's stream the way
// a telnet client does before its terminal sees the bytes.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/avatar_screen.h"
#include "tests/support/vterm_screen.h"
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

inline PcScreen ScreenOf(const vterm_screen::AnsiTerminal& t) {
  PcScreen s;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kCols; ++x) s.Set(x, y, t.At(x, y).ch, t.At(x, y).attr);
  return s;
}
inline PcScreen ScreenOf(const avatar_screen::AvatarTerminal& t) {
  PcScreen s;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kCols; ++x) s.Set(x, y, t.CharAt(x, y), t.AttrAt(x, y));
  return s;
}

// The sysop's terminal: libvterm's screen (80x25 unless another size is
// given) fed the UTF-8 the door draws, read back as PC cells.
class DrawnTerminal {
 public:
  explicit DrawnTerminal(int rows = kRows, int cols = kCols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~DrawnTerminal() { vterm_free(vt_); }
  DrawnTerminal(const DrawnTerminal&) = delete;
  DrawnTerminal& operator=(const DrawnTerminal&) = delete;

  // Feeds the bytes of one read. libvterm turns a character split across
  // two writes into U+FFFD when text comes before it in the first, so a
  // character the read cut short waits for the rest in the next read.
  void Feed(std::string_view utf8) {
    pending_.append(utf8);
    std::size_t whole = WholeCharacters(pending_);
    if (whole > 0) vterm_input_write(vt_, pending_.data(), whole);
    pending_.erase(0, whole);
  }

  // The top left 80x25 cells (of a smaller terminal, what it has; the rest blank).
  PcScreen Screen() const {
    PcScreen s;
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kCols; ++x) s.Set(x, y, ' ', 7);
    for (int y = 1; y <= std::min(kRows, rows_); ++y)
      for (int x = 1; x <= std::min(kCols, cols_); ++x) {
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

  // Row y (1-based) of the whole terminal as CP437 text, whatever its size.
  std::string Row(int y) const {
    std::string r;
    for (int x = 1; x <= cols_; ++x) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &cell);
      r += static_cast<char>(cell.chars[0] == 0 ? ' ' : UnicodeToCp437(cell.chars[0]));
    }
    return r;
  }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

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
  // The length of s up to a character it ends in the middle of: a lead byte
  // among the last three bytes with fewer continuation bytes after it than
  // it announces. Anything else (ASCII, a stray continuation byte, a byte
  // that cannot start a character) goes through at once.
  static std::size_t WholeCharacters(std::string_view s) {
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
      auto b = static_cast<std::uint8_t>(s[s.size() - back]);
      if ((b & 0xC0) == 0x80) continue;
      std::size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
      return back < length ? s.size() - back : s.size();
    }
    return s.size();
  }

  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string pending_;  // the start of a character the last read cut short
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
