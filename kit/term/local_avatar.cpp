// The local AVATAR interpreter.
#include "kit/term/local_avatar.h"

#include <cstring>
#include <iostream>
#include <string_view>

#include "kit/core/board_images.h"
#include "kit/core/console.h"
#include "kit/term/caller_run.h"
#include "kit/term/remote_sequences.h"

LocalAvatarState LocalAvatar;

void ResetLocalAvatar() { LocalAvatar = LocalAvatarState{}; }

int LocalRowLimit() {
  std::uint8_t page = ExitInfo.StatusPage();
  return (page == 10 || page == 0) ? 25 : 23;
}

namespace {

constexpr std::uint8_t kCtrlL = 0x0C, kCtrlV = 0x16, kCtrlY = 0x19;
constexpr std::uint8_t kRepeatPattern = 25;  // ^V^Y

void SetBothAttrs(std::uint8_t a) {
  console::SetTextAttr(a);
  Terminal.RemoteAttr = a;
}

// ^V^J and ^V^K: scrolls the area lines times, up or down; 0 lines clears it.
void ScrollArea(bool up, int lines, int top, int left, int bottom, int right) {
  const int limit = LocalRowLimit();
  auto fix = [](int v, int max) { return v == 0 ? 1 : (v > max ? max : v); };
  top = fix(top, limit);
  bottom = fix(bottom, limit);
  left = fix(left, kScreenCols);
  right = fix(right, kScreenCols);
  ConsoleWindow saved = console::GetWindow();
  int x = console::WhereX(), y = console::WhereY();
  console::Window(left, top, right, bottom);
  if (lines == 0) console::ClrScr();
  if (up) {
    console::GotoXY(1, bottom - top + 1);
    for (int i = 0; i < lines; ++i) console::Write("\r\n");
  } else {
    console::GotoXY(1, 1);
    for (int i = 0; i < lines; ++i) console::InsLine();
  }
  console::SetWindow(saved);
  console::GotoXY(x, y);
}

// ^V^L and ^V^M: rows x columns cells from the cursor get ch in attribute a,
// cut at column 80 and the row limit. The cursor does not move.
void FillArea(std::uint8_t a, char ch, int rows, int cols) {
  SetBothAttrs(a);
  const int x = console::WhereX(), y = console::WhereY();
  if (x + cols > kScreenCols + 1) cols = kScreenCols + 1 - x;
  if (y + rows > LocalRowLimit() + 1) rows = LocalRowLimit() + 1 - y;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      std::uint8_t* cell = console::CellAt(Console.cursorX - 1 + c, Console.cursorY - 1 + r);
      cell[0] = static_cast<std::uint8_t>(ch);
      cell[1] = Terminal.RemoteAttr;
    }
  console::MarkDirty();
}

// ^V^N: the rest of the cursor row moves one column left; column 80 gets a
// space in RemoteAttr.
void DeleteChar() {
  std::uint8_t* row = console::CellAt(0, Console.cursorY - 1);
  const int x = Console.cursorX;
  if (x < kScreenCols)
    std::memmove(row + (x - 1) * 2, row + x * 2, static_cast<std::size_t>(kScreenCols - x) * 2);
  row[(kScreenCols - 1) * 2] = ' ';
  row[(kScreenCols - 1) * 2 + 1] = Terminal.RemoteAttr;
  console::MarkDirty();
}

// Executes a complete sequence on the local screen, then forwards it.
void Execute(const String& s) {
  using namespace console;
  const std::uint8_t s1 = s.byte(0), s2 = s.byte(1);
  if (s1 == kCtrlL) {  // clear screen
    SendToCaller("\x16\x01\x03");
    SetBothAttrs(3);
    ClrScr();
    NoteCallerPositioned();
    Terminal.AvatarInsertMode = false;
    SendToCaller(s);
    return;
  }
  if (s1 == kCtrlY) {  // repeat character: ^Y c k
    for (int i = s.byte(2); i > 0; --i) {
      NoteCallerText(s.byte(1));
      console::Write(s.substr(1, 1));
    }
    SendToCaller(s);
    return;
  }
  if (s2 != 9 && s2 != kRepeatPattern) Terminal.AvatarInsertMode = false;
  if (s2 == 8) NoteCallerPositioned();
  else if (s2 != 1 && s2 != 2 && s2 != 9 && s2 != kRepeatPattern) NoteCallerMoved();
  switch (s2) {
    case 1: SetBothAttrs(s.byte(2) & 0x7F); break;  // set attribute
    case 2: SetBothAttrs(TextAttr() | 0x80); break;   // blink on
    case 3: GotoXY(WhereX(), WhereY() - 1); break;    // up
    case 4: GotoXY(WhereX(), WhereY() + 1); break;    // down
    case 5: GotoXY(WhereX() - 1, WhereY()); break;    // left
    case 6: GotoXY(WhereX() + 1, WhereY()); break;    // right
    case 7: ClrEol(); break;                          // clear to end of line
    case 8: GotoXY(s.byte(3), s.byte(2)); break;      // position: row, column
    case 9: Terminal.AvatarInsertMode = true; break;
    case 10: case 11:  // scroll area up / down: lines top left bottom right
      ScrollArea(s2 == 10, s.byte(2), s.byte(3), s.byte(4), s.byte(5), s.byte(6));
      break;
    case 12: FillArea(s.byte(2) & 0x7F, ' ', s.byte(3), s.byte(4)); break;  // clear area
    case 13: FillArea(s.byte(2), s[3], s.byte(4), s.byte(5)); break;         // fill area
    case 14: DeleteChar(); break;
    case kRepeatPattern: {  // repeat pattern: ^V^Y length pattern count
      // A pattern inside a pattern's text is dropped on both screens: the
      // repeats could otherwise build further patterns without end.
      if (LocalAvatar.RepeatingPattern) return;
      struct Guard {
        Guard() { LocalAvatar.RepeatingPattern = true; }
        ~Guard() { LocalAvatar.RepeatingPattern = false; }
      } guard;
      std::string_view pattern = s.substr(3, s.byte(2));
      for (int i = s.byte(s.size() - 1); i > 0; --i) std::cout.write(pattern.data(), pattern.size());
      return;  // the pattern reaches the caller as text, not as the sequence
    }
    default: break;
  }
  SendToCaller(s);
}

bool Complete(const String& s) {
  const std::size_t n = s.size();
  const std::uint8_t s1 = s.byte(0), s2 = s.byte(1);
  if (s1 == kCtrlL) return n == 1;
  if (s1 == kCtrlY) return n == 3;
  if (n < 2) return false;
  if (s2 == kRepeatPattern) return n > 3 && n == static_cast<std::size_t>(s.byte(2)) + 4;
  switch (s2) {
    case 1: return n == 3;
    case 8: return n == 4;
    case 12: return n == 5;
    case 13: return n == 6;
    case 10: case 11: return n == 7;
    default: return n == 2;  // 2-7, 9, 14 (others never get this far)
  }
}

}  // namespace

AvatarOutput AvatarStage(std::uint8_t b, bool acts) {
  String& seq = LocalAvatar.AvatarSequence;
  const char c = static_cast<char>(b);
  AvatarOutput out;
  if (seq.empty()) {
    if (b != kCtrlL && b != kCtrlV && b != kCtrlY) {
      out.expand = String(std::string_view(&c, 1));
      return out;
    }
    LocalAvatar.acts = acts;
  }
  seq.push_back(c);
  if (seq.byte(0) == kCtrlV && seq.size() == 2 && !((b >= 1 && b <= 14) || b == kRepeatPattern)) {
    out.expand = seq;  // not an AVATAR command: ordinary text
    seq.clear();
    return out;
  }
  // A pattern longer than 251 bytes can never fit the 255 bytes of the
  // sequence: it is ordinary text.
  if (seq.byte(0) == kCtrlV && seq.byte(1) == kRepeatPattern && seq.size() == 3 && b > 251) {
    out.expand = seq;
    seq.clear();
    return out;
  }
  if (!Complete(seq)) return out;
  // Taken out before it runs: a repeat pattern writes through the device
  // again, and those bytes must not land in this sequence.
  String done = seq;
  seq.clear();
  if (LocalAvatar.acts) Execute(done);
  else out.asIs = done;
  return out;
}
