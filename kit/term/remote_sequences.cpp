// Remote terminal sequences: each kit operation changes the local console at
// once and sends the caller the shortest AVATAR or ANSI sequence that does
// the same, or plain characters.
#include "kit/term/remote_sequences.h"

#include <iostream>
#include <string>

#include "kit/core/board_images.h"
#include "kit/core/console.h"
#include "kit/core/session_state.h"
#include "kit/term/caller_run.h"
#include "kit/term/term_hooks.h"
#include "util/text.h"

RemoteTerminalState Terminal;

void ResetRemoteTerminal() { Terminal = RemoteTerminalState{}; }

namespace {

bool ColourTerminal() { return Terminal.AnsiMode || Terminal.AvatarMode; }

void Out(std::string_view s) { std::cout.write(s.data(), static_cast<std::streamsize>(s.size())); }

// ESC [ ... m for attribute a on a terminal known to show r.
std::string AnsiColour(std::uint8_t a, std::uint8_t r) {
  const int f = AnsiColourTable[a & 7], b = AnsiColourTable[(a >> 4) & 7];
  const bool aBold = a & 0x08, aBlink = a & 0x80;
  bool fg, bg, bold, blink;
  std::string list;
  if (((r & 0x08) && !aBold) || ((r & 0x80) && !aBlink)) {
    // Intensity or blink cannot be switched off alone: start from a reset.
    list = "0;";
    fg = f != 7;
    bg = b != 0;
    bold = aBold;
    blink = aBlink;
  } else {
    fg = (a & 0x07) != (r & 0x07);
    bg = (a & 0x70) != (r & 0x70);
    bold = (a & 0x08) != (r & 0x08);
    blink = (a & 0x80) != (r & 0x80);
  }
  if (bold && aBold) list += "1;";
  if (blink && aBlink) list += "5;";
  if (fg) list += {'3', static_cast<char>('0' + f), ';'};
  if (bg) list += {'4', static_cast<char>('0' + b), ';'};
  if (!list.empty()) list.pop_back();
  return "\x1b[" + list + "m";
}

// The shortest absolute ANSI position of (x, y): ESC [ H at home, ESC [ y H
// in column 1, ESC [ ; x H in row 1, else ESC [ y ; x H.
std::string AnsiPosition(int x, int y) {
  const std::string sx = std::to_string(x), sy = std::to_string(y);
  if (x == 1 && y == 1) return "\x1b[H";
  if (x == 1) return "\x1b[" + sy + "H";
  if (y == 1) return "\x1b[;" + sx + "H";
  return "\x1b[" + sy + ";" + sx + "H";
}

// The shortest ANSI move from the cursor to (x, y); of equally short ones
// the first candidate, so the absolute one before the relative ones.
std::string AnsiMove(int x, int y) {
  const int wx = console::WhereX(), wy = console::WhereY();
  std::string best = AnsiPosition(x, y);
  auto consider = [&best](std::string c) {
    if (c.size() < best.size()) best = std::move(c);
  };
  if (x == wx) {
    int d = y - wy;
    consider("\x1b[" + std::to_string(d < 0 ? -d : d) + (d < 0 ? "A" : "B"));
  }
  if (y == wy) {
    int d = x - wx;
    consider("\x1b[" + std::to_string(d < 0 ? -d : d) + (d < 0 ? "D" : "C"));
  }
  return best;
}

bool CallerCursorKnown() { return Terminal.callerCursor == CallerCursor::kKnown; }

// Sends the absolute position of (x, y), which the caller's cursor is then
// known to have.
void SendPosition(int x, int y) {
  if (Terminal.AvatarMode) {
    const char seq[4] = {'\x16', '\x08', static_cast<char>(y), static_cast<char>(x)};
    SendToCaller(std::string_view(seq, 4));
  } else {
    SendToCaller(AnsiPosition(x, y));
  }
  Terminal.callerCursor = CallerCursor::kKnown;
}

// Writes s through the device until the cursor reaches the goal; a write
// that leaves the cursor where it was (output stopped, the edge of the
// window) ends it.
template <class Pred>
void WriteWhile(std::string_view s, Pred more) {
  while (more()) {
    const int x = console::WhereX(), y = console::WhereY();
    Out(s);
    if (console::WhereX() == x && console::WhereY() == y) return;
  }
}

}  // namespace

void SendColour() {
  const std::uint8_t a = console::TextAttr(), r = Terminal.RemoteAttr;
  if (a == r) return;
  // The space that settles a late wrap's scroll goes in the colour the PC
  // scrolled with.
  if (Terminal.callerCursor == CallerCursor::kWrapPending && Terminal.wrapScrolled) SettleCallerCursor();
  if (Terminal.AvatarMode) {
    Terminal.AvatarInsertMode = false;
    if ((a ^ r) == 0x80 && (a & 0x80)) {
      SendToCaller("\x16\x02");
    } else {
      const char seq[5] = {'\x16', '\x01', static_cast<char>(a & 0x7F), '\x16', '\x02'};
      SendToCaller(std::string_view(seq, (a & 0x80) ? 5 : 3));
    }
  } else if (Terminal.AnsiMode) {
    SendToCaller(AnsiColour(a, r));
  }
  if (ColourTerminal()) Terminal.RemoteAttr = a;
}

namespace {
void AfterColourChange() {
  if (Session.KitActive && ColourTerminal()) SendColour();
}
}  // namespace

void DoorTextColor(std::uint8_t c) {
  console::TextColor(c);
  AfterColourChange();
}

void DoorTextBackground(std::uint8_t c) {
  console::TextBackground(c);
  AfterColourChange();
}

void DoorLowVideo() {
  console::LowVideo();
  AfterColourChange();
}

void DoorHighVideo() {
  console::HighVideo();
  AfterColourChange();
}

void DoorGotoXY(int x, int y) {
  if (!Session.KitActive) {
    console::GotoXY(x, y);
    return;
  }
  if (x > 80) x = 80;
  if (y > 25) y = 25;
  if (ExitInfo.StatusPage() < 10 && y > 23) y = 23;  // the bar's rows are never written
  const int wx = console::WhereX(), wy = console::WhereY();
  if (x == wx && y == wy && (CallerCursorKnown() || !ColourTerminal())) return;
  if (ColourTerminal() && !CallerCursorKnown()) {
    // Where the caller's cursor stands is not known: only an absolute move
    // puts it right (after the scroll a late wrap still owes).
    Terminal.AvatarInsertMode = false;
    if (Terminal.callerCursor == CallerCursor::kWrapPending && Terminal.wrapScrolled) SettleCallerCursor();
    SendPosition(x, y);
    console::GotoXY(x, y);
  } else if (Terminal.AvatarMode) {
    Terminal.AvatarInsertMode = false;
    if (x == wx && y == wy + 1) SendToCaller("\x16\x04");
    else if (x == wx && y == wy - 1) SendToCaller("\x16\x03");
    else if (x == wx + 1 && y == wy) SendToCaller("\x16\x06");
    else if (x == wx - 1 && y == wy) SendToCaller("\x16\x05");
    else SendPosition(x, y);
    console::GotoXY(x, y);
  } else if (Terminal.AnsiMode) {
    SendToCaller(AnsiMove(x, y));
    console::GotoXY(x, y);
  } else {
    // A plain terminal moves with line ends, spaces and backspaces; it
    // cannot go up. A target left of column 1 counts as column 1.
    if (x < 1) x = 1;
    WriteWhile("\r\n", [y] { return console::WhereY() < y; });
    WriteWhile(" ", [x] { return console::WhereX() < x; });
    WriteWhile("\b", [x] { return console::WhereX() > x; });
  }
}

void DoorClrScr() {
  if (!Session.KitActive) {
    console::ClrScr();
    return;
  }
  Out("");
  Out(":\b \b");  // completes a colour code left open; leaves nothing visible
  console::SetTextAttr(3);
  Terminal.RemoteAttr = 3;
  console::ClrScr();
  Terminal.callerCursor = CallerCursor::kKnown;  // both clears end at the top left
  if (Terminal.AnsiMode && !Terminal.AvatarMode) {
    SendToCaller("\x1b[0;36m\x1b[2J\x1b[H");
  } else {
    Terminal.AvatarInsertMode = false;
    SendToCaller("\x16\x01\x03\x0c");
  }
  TermHooks.AfterClearScreen();
}

void DoorClrEol() {
  if (!Session.KitActive) {
    console::ClrEol();
    return;
  }
  console::ClrEol();
  SettleCallerCursor();
  if (Terminal.AvatarMode) {
    Terminal.AvatarInsertMode = false;
    SendToCaller("\x16\x07");
  } else if (Terminal.AnsiMode) {
    SendToCaller("\x1b[K");
  } else {
    WriteWhile(" ", [] { return console::WhereX() < 80; });
  }
}

void DoorRepeatChar(char c, std::uint8_t k) {
  if (Terminal.AvatarMode && k > 2) {
    const char seq[3] = {'\x19', c, static_cast<char>(k)};
    Out(std::string_view(seq, 3));
    k = 0;
  }
  if (k > 0) Out(std::string(k, c));
}

void NoteCallerText(std::uint8_t b) {
  CallerCursor& c = Terminal.callerCursor;
  switch (b) {
    case 7:  // BEL
      return;
    case 8: case 10: case 13:  // BS, LF, CR: apart from a cursor waiting to wrap
      if (c == CallerCursor::kWrapPending) c = CallerCursor::kUnknown;
      return;
    default:
      break;
  }
  if (Console.cursorX == kScreenCols) {
    if (c == CallerCursor::kKnown) {
      c = CallerCursor::kWrapPending;
      Terminal.wrapScrolled = Console.cursorY == kScreenRows && Console.window.bottom == kScreenRows;
    }
  } else if (c == CallerCursor::kWrapPending) {
    c = CallerCursor::kKnown;  // the character wrapped the caller's cursor too
  }
}

void NoteCallerGlyphs(int lastColumn, int lastRow) {
  // Only the last glyph decides: a known cursor waits to wrap after one in
  // the last column and is known again after any other.
  CallerCursor& c = Terminal.callerCursor;
  if (c == CallerCursor::kUnknown) return;
  c = lastColumn == kScreenCols ? CallerCursor::kWrapPending : CallerCursor::kKnown;
  Terminal.wrapScrolled = lastRow == kScreenRows && Console.window.bottom == kScreenRows;
}

void SettleCallerCursor() {
  if (CallerCursorKnown()) return;
  if (ColourTerminal()) {
    if (Terminal.callerCursor == CallerCursor::kWrapPending && Terminal.wrapScrolled) SendToCaller(" \b");
    else SendPosition(console::WhereX(), console::WhereY());
  }
  Terminal.callerCursor = CallerCursor::kKnown;
}

void NoteCallerPositioned() { Terminal.callerCursor = CallerCursor::kKnown; }

void NoteCallerMoved() {
  if (!CallerCursorKnown()) Terminal.callerCursor = CallerCursor::kUnknown;
}
