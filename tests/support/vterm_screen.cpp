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

// The 16 PC colours as a VGA shows them, red, green, blue.
constexpr int kPcRgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// A colour beyond the 16 as the PC colour nearest to libvterm's red, green,
// blue for it: of the 16 for a foreground, of the dark 8 for a background;
// of equally near ones the lowest.
std::uint8_t NearestPc(const VTermScreen* screen, VTermColor c, bool foreground) {
  vterm_screen_convert_color_to_rgb(screen, &c);
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < (foreground ? 16 : 8); ++i) {
    const int dr = c.rgb.red - kPcRgb[i][0], dg = c.rgb.green - kPcRgb[i][1], db = c.rgb.blue - kPcRgb[i][2];
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t PcColour(const VTermScreen* screen, const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
    return foreground ? 7 : 0;
  if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx >= 16) return NearestPc(screen, c, foreground);
  std::uint8_t idx = c.indexed.idx;
  std::uint8_t pc = kAnsiToPc[idx & 7];
  return idx >= 8 ? static_cast<std::uint8_t>(pc | 8) : pc;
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
  std::uint8_t fg = PcColour(screen_, cell.fg, true), bg = PcColour(screen_, cell.bg, false);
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
