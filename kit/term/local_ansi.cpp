// The local ANSI interpreter.
#include "kit/term/local_ansi.h"

#include <cstring>

#include "kit/core/console.h"
#include "kit/term/local_avatar.h"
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

// The count of a cursor move or line command: parameter 1, or 1 without one.
int CountParam() { return LocalAnsi.EscParamIndex == 0 ? 1 : LocalAnsi.EscParams[1]; }

// One parameter of SGR applied to the local attribute.
void ApplySgr(int v) {
  using namespace console;
  switch (v) {
    case 0: TextColor(7); TextBackground(0); LowVideo(); return;
    case 1: HighVideo(); return;
    case 2: case 22: LowVideo(); return;
    case 4: TextColor(1); return;
    case 5: SetTextAttr(static_cast<std::uint8_t>(TextAttr() | 0x80)); return;
    case 7: TextColor(0); TextBackground(7); return;
    case 8: TextColor(0); TextBackground(0); return;
    case 24: TextColor(7); return;
    case 25: TextColor(Terminal.RemoteAttr & 0x0F); return;  // the colour before this sequence
    case 27: TextColor(7); TextBackground(0); return;
    default: break;
  }
  if (v >= 30 && v <= 37)  // colour changes; intensity and blink stay
    TextColor((TextAttr() & 0x88) + AnsiColourTable[v - 30]);
  else if (v >= 40 && v <= 47)
    TextBackground(AnsiColourTable[v - 40]);
}

// A byte inside an escape sequence; false when the sequence goes on.
bool EscapeByte(std::uint8_t b) {
  LocalAnsiState& s = LocalAnsi;
  using namespace console;
  if (b >= '0' && b <= '9') {
    if (s.EscParamIndex == 0) s.EscParamIndex = 1;
    if (s.EscParamsFull) return false;  // past the store: ignored
    std::uint8_t& p = s.EscParams[s.EscParamIndex];
    int d = b - '0';
    if (p < 25 || (p == 25 && d <= 5)) {
      p = static_cast<std::uint8_t>(p * 10 + d);
      return false;
    }
    return true;  // the value would pass 255: the sequence ends without effect
  }
  switch (b) {
    case '[':
      s.EscParams.fill(0);
      s.EscParamIndex = 0;
      s.EscParamsFull = false;
      return false;
    case ';':
      if (s.EscParamIndex == 0) s.EscParamIndex = 1;
      if (s.EscParamIndex < kMaxEscParams) ++s.EscParamIndex;
      else s.EscParamsFull = true;
      return false;
    case 'H': case 'f': {  // CUP, cursor position
      int row = s.EscParams[1] ? s.EscParams[1] : 1;
      int col = s.EscParams[2] ? s.EscParams[2] : 1;
      GotoXY(col, row);
      break;
    }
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
    case 'K': ClrEol(); break;                            // EL
    case 'L': for (int i = CountParam(); i > 0; --i) InsLine(); break;  // IL
    case 'M': for (int i = CountParam(); i > 0; --i) DelLine(); break;  // DL
    case 'm':  // SGR, attributes
      if (s.EscParamIndex == 0) s.EscParamIndex = 1;
      for (int i = 1; i <= s.EscParamIndex; ++i) ApplySgr(s.EscParams[i]);
      Terminal.RemoteAttr = TextAttr();
      break;
    case 's':  // save cursor
      s.AnsiSavedX = static_cast<std::uint8_t>(WhereX());
      s.AnsiSavedY = static_cast<std::uint8_t>(WhereY());
      break;
    case 'u': GotoXY(s.AnsiSavedX, s.AnsiSavedY); break;  // restore cursor
    default: break;
  }
  return true;
}

}  // namespace

void AnsiStage(std::uint8_t b) {
  if (b == 0x1B) {
    LocalAnsi.AnsiInEscape = true;  // parameters stay until a "["
    return;
  }
  if (LocalAnsi.AnsiInEscape) {
    if (EscapeByte(b)) LocalAnsi.AnsiInEscape = false;
    return;
  }
  if (LocalAvatar.AvatarInsertMode && b != 7 && b != 8 && b != 9 && b != 10 && b != 13)
    InsertBlank();
  console::WriteChar(static_cast<char>(b));
}

namespace {

// A whole ESC [ sequence at the start of s (n bytes) whose parameters are
// plain (digits and semicolons, each value at most 255, not too many), read
// in one pass with exactly the parameters EscapeByte would collect, and its
// final byte acted on by EscapeByte. The bytes taken, or 0 when the sequence
// is anything else or goes on past s: then it goes byte by byte.
std::size_t PlainSequence(const char* s, std::size_t n) {
  if (n < 3 || s[0] != '\x1b' || s[1] != '[') return 0;
  LocalAnsiState& a = LocalAnsi;
  // As "[" does; a sequence given back to the bytes goes through "[" again.
  a.EscParams.fill(0);
  int index = 0, value = 0, digits = 0;
  for (std::size_t j = 2; j < n; ++j) {
    const auto b = static_cast<std::uint8_t>(s[j]);
    if (b >= '0' && b <= '9') {
      if (index == 0) index = 1;
      value = value * 10 + (b - '0');
      if (++digits > 3 || value > 255) return 0;
      a.EscParams[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
    } else if (b == ';') {
      if (index == 0) index = 1;
      if (index + 1 >= kMaxEscParams) return 0;
      ++index;
      value = digits = 0;
    } else if (b >= 0x40 && b <= 0x7E && b != '[') {  // a final byte ('[' starts again)
      a.EscParamIndex = static_cast<std::uint8_t>(index);
      a.EscParamsFull = false;
      EscapeByte(b);
      a.AnsiInEscape = false;
      return j + 1;
    } else {
      return 0;
    }
  }
  return 0;
}

}  // namespace

void AnsiStageRun(const char* bytes, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (!LocalAnsi.AnsiInEscape && !LocalAvatar.AvatarInsertMode) {
      std::size_t j = i;
      while (j < n && static_cast<std::uint8_t>(bytes[j]) >= 0x20) ++j;  // no ESC, nothing that acts
      if (j > i) {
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
}
