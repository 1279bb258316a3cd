// The libvterm terminal of the tests.
#include "tests/support/vterm_screen.h"

#ifdef DOLK_HAVE_VTERM

#include <vterm.h>

#include <string>

#include "util/cp437.h"

namespace vterm_screen {
namespace {

// ANSI colour number to PC colour number (the same swap both ways).
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint8_t PcColour(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
    return foreground ? 7 : 0;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return foreground ? 7 : 0;
  std::uint8_t idx = c.indexed.idx;
  std::uint8_t pc = kAnsiToPc[idx & 7];
  return idx >= 8 && idx < 16 ? static_cast<std::uint8_t>(pc | 8) : pc;
}

}  // namespace

AnsiTerminal::AnsiTerminal(Controls controls) : controls_(controls) {
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

AnsiTerminal::~AnsiTerminal() { vterm_free(vt_); }

void AnsiTerminal::Feed(std::string_view cp437) {
  std::string utf8;
  for (char ch : cp437) {
    auto b = static_cast<std::uint8_t>(ch);
    const bool acts = b == 7 || b == 8 || b == 10 || b == 13 || b == 27;
    if (b >= 0x80 || (controls_ == Controls::kPcGlyphs && b > 0 && b < 0x20 && !acts))
      AppendUtf8(utf8, Cp437ToUnicode(b));
    else
      utf8 += ch;
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

PcCell AnsiTerminal::At(int x, int y) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &cell);
  PcCell out;
  out.ch = cell.chars[0] == 0 ? ' ' : UnicodeToCp437(cell.chars[0]);
  std::uint8_t fg = PcColour(cell.fg, true), bg = PcColour(cell.bg, false);
  if (cell.attrs.reverse) std::swap(fg, bg);
  if (cell.attrs.bold) fg |= 8;
  out.attr = static_cast<std::uint8_t>(fg | (bg & 7) << 4 | (cell.attrs.blink ? 0x80 : 0));
  return out;
}

int AnsiTerminal::CursorX() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.col + 1;
}

int AnsiTerminal::CursorY() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.row + 1;
}

}  // namespace vterm_screen

#endif  // DOLK_HAVE_VTERM
