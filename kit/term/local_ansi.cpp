// The local ANSI interpreter.
#include "kit/term/local_ansi.h"

#include <algorithm>
#include <cstring>

#include "kit/core/console.h"
#include "kit/term/remote_sequences.h"

LocalAnsiState LocalAnsi;

void ResetLocalAnsi() { LocalAnsi = LocalAnsiState{}; }

namespace {

// Insert mode: the cells of the cursor row from the cursor to column 79 move
// one column right (column 80 is lost), leaving the cursor cell for the
// character about to be written.
void InsertBlank() {
  int x = Console.cursorX;
  if (x >= kScreenCols) return;
  std::uint8_t* at = console::CellAt(x - 1, Console.cursorY - 1);
  std::memmove(at + 2, at, static_cast<std::size_t>(kScreenCols - x) * 2);
  console::MarkDirty();
}

// Blanks columns from to to (screen columns) of the cursor row in the
// attribute; the cursor stays.
void BlankColumns(int from, int to) {
  for (int x = from; x <= to; ++x) {
    std::uint8_t* cell = console::CellAt(x - 1, Console.cursorY - 1);
    cell[0] = ' ';
    cell[1] = console::TextAttr();
  }
  console::MarkDirty();
}

// The count of a cursor move or line command: parameter 1, or 1 without one.
int CountParam() { return LocalAnsi.EscParamIndex == 0 ? 1 : LocalAnsi.EscParams[1]; }

// The 16 PC colours as the PC's display shows them, red, green, blue.
constexpr std::uint8_t kPcRgb[16][3] = {
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// The nearest of the first count PC colours (16 for a foreground, the 8 of a
// background) to a colour given as red, green, blue; of equally near ones
// the lowest.
int NearestPcColour(int r, int g, int b, int count) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    const int dr = r - kPcRgb[i][0], dg = g - kPcRgb[i][1], db = b - kPcRgb[i][2];
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// Colour n (16-255) of the 256-colour palette as red, green, blue: a 6x6x6
// cube, then 24 greys.
void PaletteRgb(int n, int& r, int& g, int& b) {
  if (n >= 232) {
    r = g = b = 8 + 10 * (n - 232);
    return;
  }
  static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
  n -= 16;
  r = kLevel[n / 36];
  g = kLevel[n / 6 % 6];
  b = kLevel[n % 6];
}

// The intensity bit from bold and a bright colour.
void ShowIntensity() {
  const LocalAnsiState& s = LocalAnsi;
  if (s.sgrBold || s.sgrBrightColour) console::HighVideo();
  else console::LowVideo();
}

// Foreground colour pc (0-15): a colour of the bright eight shows intensity
// too, a dark one only with bold. Blink stays.
void SetForeground(int pc) {
  LocalAnsi.sgrBrightColour = pc >= 8;
  console::TextColor((console::TextAttr() & 0x80) | (pc & 7));
  ShowIntensity();
}

// SGR 38 and 48 with their colour, v[0] to v[n - 1]: 5 and a palette index,
// or 2 and red, green, blue. Indexes 0-15 are the 16 colours of 30-37 and
// 90-97; the others, and red, green, blue, map to the nearest PC colour. A
// background takes the dark half, the only one the PC has. Anything else
// changes nothing.
void ApplyExtendedColour(bool foreground, const std::uint8_t* v, int n) {
  int pc;
  if (n >= 2 && v[0] == 5) {
    const int index = v[1];
    if (index < 16) {
      pc = AnsiColourTable[index & 7] | (index & 8);
    } else {
      int r, g, b;
      PaletteRgb(index, r, g, b);
      pc = NearestPcColour(r, g, b, foreground ? 16 : 8);
    }
  } else if (n >= 4 && v[0] == 2) {
    pc = NearestPcColour(v[1], v[2], v[3], foreground ? 16 : 8);
  } else {
    return;
  }
  if (foreground) SetForeground(pc);
  else console::TextBackground(pc & 7);
}

// One parameter of SGR applied to the local attribute.
void ApplySgr(int v) {
  using namespace console;
  LocalAnsiState& s = LocalAnsi;
  switch (v) {
    case 1: s.sgrBold = true; ShowIntensity(); return;
    case 2: case 22: s.sgrBold = false; ShowIntensity(); return;
    case 5: SetTextAttr(static_cast<std::uint8_t>(TextAttr() | 0x80)); return;
    case 39: SetForeground(7); return;   // the usual foreground
    case 49: TextBackground(0); return;  // the usual background
    default: break;
  }
  if (v >= 30 && v <= 37) {  // the colour changes; bold and blink stay
    SetForeground(AnsiColourTable[v - 30]);
  } else if (v >= 40 && v <= 47) {
    TextBackground(AnsiColourTable[v - 40]);
  } else if (v >= 90 && v <= 97) {  // the bright colours
    SetForeground(8 + AnsiColourTable[v - 90]);
  } else if (v >= 100 && v <= 107) {  // bright backgrounds: the PC has the dark ones
    TextBackground(AnsiColourTable[v - 100]);
  } else {
    switch (v) {
      case 0: TextColor(7); TextBackground(0); LowVideo(); break;
      case 4: TextColor(1); break;
      case 7: TextColor(0); TextBackground(7); break;
      case 8: TextColor(0); TextBackground(0); break;
      case 24: TextColor(7); break;
      case 25: TextColor(Terminal.RemoteAttr & 0x0F); break;  // the colour before this sequence
      case 27: TextColor(7); TextBackground(0); break;
      default: return;
    }
    // These set the intensity bit themselves: as bold from here on.
    s.sgrBold = (TextAttr() & 0x08) != 0;
    s.sgrBrightColour = false;
  }
}

// SGR: each parameter in order; 38 and 48 take the parameters of their
// colour with them, and a parameter with sub-parameters (38:5:208, 4:3) is
// one unit.
void ApplySgrList() {
  LocalAnsiState& s = LocalAnsi;
  if (console::TextAttr() != s.sgrAttr) {  // set by the kit since: its intensity is bold
    s.sgrBold = (console::TextAttr() & 0x08) != 0;
    s.sgrBrightColour = false;
  }
  if (s.EscParamIndex == 0) s.EscParamIndex = 1;
  const int last = s.EscParamIndex;
  for (int i = 1; i <= last; ++i) {
    const int v = s.EscParams[i];
    if (s.escColonAfter.test(i)) {
      int end = i;
      while (end < last && s.escColonAfter.test(end)) ++end;
      if (v == 38 || v == 48) {
        // 38:5:n, 38:2:r:g:b, or 38:2:space:r:g:b with a colour space first.
        std::uint8_t unit[4] = {};
        int n = 0;
        for (int k = i + 1; k <= end && n < 4; ++k) {
          if (k == i + 2 && end - i == 5 && unit[0] == 2) continue;  // the colour space
          unit[n++] = s.EscParams[k];
        }
        ApplyExtendedColour(v == 38, unit, n);
      }
      i = end;
      continue;
    }
    if (v == 38 || v == 48) {
      const int kind = i < last ? s.EscParams[i + 1] : 0;
      const int n = kind == 5 ? 2 : kind == 2 ? 4 : 0;
      if (n == 0) continue;
      ApplyExtendedColour(v == 38, &s.EscParams[i + 1], std::min(n, last - i));
      i += n;
      continue;
    }
    ApplySgr(v);
  }
  s.sgrAttr = console::TextAttr();
  Terminal.RemoteAttr = console::TextAttr();
}

// EL: 0 to the end of the line, 1 from its start to the cursor, 2 all of it.
void EraseInLine() {
  const ConsoleWindow w = console::GetWindow();
  switch (LocalAnsi.EscParams[1]) {
    case 0: console::ClrEol(); break;
    case 1: BlankColumns(w.left, Console.cursorX); break;
    case 2: BlankColumns(w.left, w.right); break;
    default: break;
  }
}

// A parameter digit: false when the value would pass 255.
bool AddDigit(std::uint8_t b) {
  LocalAnsiState& s = LocalAnsi;
  if (s.EscParamIndex == 0) s.EscParamIndex = 1;
  if (s.EscParamsFull) return true;  // past the store: ignored
  std::uint8_t& p = s.EscParams[s.EscParamIndex];
  if (s.EscParamIndex > s.escParamsHigh) s.escParamsHigh = s.EscParamIndex;
  int d = b - '0';
  if (p < 25 || (p == 25 && d <= 5)) {
    p = static_cast<std::uint8_t>(p * 10 + d);
    return true;
  }
  return false;
}

// ";" (and ":" before a sub-parameter): the next parameter.
void NextParam() {
  LocalAnsiState& s = LocalAnsi;
  if (s.EscParamIndex == 0) s.EscParamIndex = 1;
  if (s.EscParamIndex < kMaxEscParams) ++s.EscParamIndex;
  else s.EscParamsFull = true;
}

void StartParams() {
  LocalAnsiState& s = LocalAnsi;
  // Only what a sequence since the last fill can have written.
  std::fill_n(s.EscParams.begin(), s.escParamsHigh + 1, std::uint8_t{0});
  s.escParamsHigh = 0;
  s.EscParamIndex = 0;
  s.EscParamsFull = false;
  s.escPrivate = s.escIntermediate = s.escTooLarge = false;
  s.escColonAfter.reset();
}

// The final byte of a sequence: acts on the local console, and tells what
// the caller's cursor did.
void Act(std::uint8_t b) {
  LocalAnsiState& s = LocalAnsi;
  using namespace console;
  switch (b) {
    case 'H': case 'f': {  // CUP, cursor position
      int row = s.EscParams[1] ? s.EscParams[1] : 1;
      int col = s.EscParams[2] ? s.EscParams[2] : 1;
      GotoXY(col, row);
      NoteCallerPositioned();
      return;
    }
    case 'm': ApplySgrList(); return;  // SGR, attributes: the cursor stays
    case 'A': {  // CUU, cursor up
      int n = CountParam();
      if (n < WhereY()) GotoXY(WhereX(), WhereY() - n);
      break;
    }
    case 'B': GotoXY(WhereX(), WhereY() + CountParam()); break;  // CUD, cursor down
    case 'C': GotoXY(WhereX() + CountParam(), WhereY()); break;  // CUF, cursor forward
    case 'D': {  // CUB, cursor back
      int n = CountParam();
      if (n < WhereX()) GotoXY(WhereX() - n, WhereY());
      break;
    }
    case 'J': if (s.EscParams[1] == 2) ClrScr(); break;  // ED, only "whole screen"
    case 'K': EraseInLine(); break;                      // EL
    case 'L': for (int i = CountParam(); i > 0; --i) InsLine(); break;  // IL
    case 'M': for (int i = CountParam(); i > 0; --i) DelLine(); break;  // DL
    case 's':  // save cursor
      s.AnsiSavedX = static_cast<std::uint8_t>(WhereX());
      s.AnsiSavedY = static_cast<std::uint8_t>(WhereY());
      break;
    case 'u': GotoXY(s.AnsiSavedX, s.AnsiSavedY); break;  // restore cursor
    default: break;
  }
  NoteCallerMoved();
}

// A byte of ESC [ ...; false when the sequence goes on.
bool ControlSequenceByte(std::uint8_t b) {
  LocalAnsiState& s = LocalAnsi;
  if (b >= '0' && b <= '9') {
    if (!AddDigit(b)) s.escTooLarge = true;
    return false;
  }
  if (b == ';' || b == ':') {
    if (b == ':' && !s.EscParamsFull) s.escColonAfter.set(s.EscParamIndex == 0 ? 1 : s.EscParamIndex);
    NextParam();
    return false;
  }
  if (b >= 0x3C && b <= 0x3F) {  // < = > ?
    s.escPrivate = true;
    return false;
  }
  if (b >= 0x20 && b <= 0x2F) {
    s.escIntermediate = true;
    return false;
  }
  if (b >= 0x40 && b <= 0x7E && !s.escPrivate && !s.escIntermediate && !s.escTooLarge) {
    Act(b);
    return true;
  }
  // A final byte of a sequence not ours, or a byte that cannot belong to
  // one: the sequence ends and does nothing here.
  NoteCallerMoved();
  return true;
}

// A byte after ESC without "[": the table's letters act with the
// parameters the previous sequence left, digits and ";" go on collecting;
// false when the sequence goes on.
bool EscapeByte(std::uint8_t b) {
  if (b >= '0' && b <= '9') {
    if (AddDigit(b)) return false;
    NoteCallerMoved();
    return true;  // the value would pass 255: the sequence ends without effect
  }
  if (b == ';') {
    NextParam();
    return false;
  }
  Act(b);
  return true;
}

}  // namespace

void AnsiStage(std::uint8_t b) {
  LocalAnsiState& s = LocalAnsi;
  if (b == 0x1B) {
    s.AnsiInEscape = true;  // parameters stay until a "["
    s.inControlSequence = false;
    return;
  }
  if (s.AnsiInEscape) {
    bool done;
    if (s.inControlSequence) {
      done = ControlSequenceByte(b);
    } else if (b == '[') {
      StartParams();
      s.inControlSequence = true;
      done = false;
    } else {
      done = EscapeByte(b);
    }
    if (done) s.AnsiInEscape = s.inControlSequence = false;
    return;
  }
  if (Terminal.AvatarInsertMode && b != 7 && b != 8 && b != 9 && b != 10 && b != 13)
    InsertBlank();
  NoteCallerText(b);
  console::WriteChar(static_cast<char>(b));
}

namespace {

// A whole ESC [ sequence at the start of s (n bytes) whose parameters are
// plain (digits and semicolons, each value at most 255, not too many), read
// in one pass with exactly the state ControlSequenceByte would leave, and
// acted on by its final byte. The bytes taken, or 0 when the sequence is
// anything else or goes on past s: then it goes byte by byte, from "[" on
// again.
std::size_t PlainSequence(const char* s, std::size_t n) {
  if (n < 3 || s[0] != '\x1b' || s[1] != '[') return 0;
  LocalAnsiState& a = LocalAnsi;
  StartParams();
  int index = 0, value = 0, digits = 0;
  for (std::size_t j = 2; j < n; ++j) {
    const auto b = static_cast<std::uint8_t>(s[j]);
    if (b >= '0' && b <= '9') {
      if (index == 0) index = 1;
      value = value * 10 + (b - '0');
      if (++digits > 3 || value > 255) return 0;
      a.EscParams[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
      if (index > a.escParamsHigh) a.escParamsHigh = static_cast<std::uint8_t>(index);
    } else if (b == ';') {
      if (index == 0) index = 1;
      if (index + 1 >= kMaxEscParams) return 0;
      ++index;
      value = digits = 0;
    } else if (b >= 0x40 && b <= 0x7E) {
      a.EscParamIndex = static_cast<std::uint8_t>(index);
      a.AnsiInEscape = a.inControlSequence = false;
      Act(b);
      return j + 1;
    } else {
      return 0;
    }
  }
  return 0;
}

// The column and row at which the last of n glyphs written from the cursor
// lands (the window's last row when they scroll it).
void LastGlyphCell(std::size_t n, int& column, int& row) {
  const ConsoleWindow w = console::GetWindow();
  const std::size_t first = static_cast<std::size_t>(std::max(w.right - Console.cursorX + 1, 1));
  if (n <= first) {
    column = Console.cursorX + static_cast<int>(n) - 1;
    row = Console.cursorY;
    return;
  }
  const std::size_t width = static_cast<std::size_t>(w.right - w.left + 1);
  column = w.left + static_cast<int>((n - first - 1) % width);
  row = std::min(w.bottom, Console.cursorY + 1 + static_cast<int>((n - first - 1) / width));
}

}  // namespace

bool CallerNeedsPosition(std::uint8_t b) {
  if (Terminal.callerCursor == CallerCursor::kKnown || LocalAnsi.AnsiInEscape) return false;
  if (Terminal.callerCursor == CallerCursor::kUnknown) return true;
  return b == 0x08 || b == 0x0A || b == 0x0D || b == 0x1B;
}

std::size_t AnsiStageRun(const char* bytes, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (i > 0 && CallerNeedsPosition(static_cast<std::uint8_t>(bytes[i]))) break;
    if (!LocalAnsi.AnsiInEscape && !Terminal.AvatarInsertMode) {
      std::size_t j = i;
      while (j < n && static_cast<std::uint8_t>(bytes[j]) >= 0x20) ++j;  // no ESC, nothing that acts
      if (j > i) {
        int column, row;
        LastGlyphCell(j - i, column, row);
        NoteCallerGlyphs(column, row);
        console::WriteGlyphs(bytes + i, j - i);
        i = j;
        continue;
      }
      if (std::size_t k = PlainSequence(bytes + i, n - i); k > 0) {
        i += k;
        continue;
      }
    }
    AnsiStage(static_cast<std::uint8_t>(bytes[i++]));
  }
  return i;
}
