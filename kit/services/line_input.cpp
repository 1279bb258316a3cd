// Line input: the field editor's key loop.
//
// Text positions are 0-based: the cursor index pos counts the characters left
// of the cursor, so the character under the cursor is Text[pos] and the field
// column of the cursor is pos. The editor keeps the field column the cursor
// really stands at (col), because every write moves it; a move is a
// DoorGotoXY on the same row by the difference to the local cursor.
#include "kit/services/line_input.h"

#include <iostream>
#include <string>

#include "kit/core/console.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/term_hooks.h"
#include "util/pc_keys.h"

namespace {

constexpr char kBell = 7;
constexpr char kBackspace = 8;
constexpr std::uint8_t kCtrlV = 22;
constexpr std::uint8_t kCtrlY = 25;
constexpr std::size_t kBackquote = 96;

// The working state of one call; nothing of it survives the call.
struct LineEdit {
  String& text;
  std::uint8_t maxLen;
  char fill;
  int pos = 0;        // characters left of the cursor, 0..maxLen
  int col = 0;        // field column the cursor stands at now
  bool insert = true; // insert mode; overwrite when false

  int Length() const { return static_cast<int>(text.size()); }

  // Writes through standard output at once; the cursor moves by what the
  // caller says the bytes advance it.
  void Write(std::string_view s, int advance) {
    if (s.empty()) return;
    std::cout.write(s.data(), static_cast<std::streamsize>(s.size()));
    std::cout.flush();
    col += advance;
  }
  void Write(std::string_view s) { Write(s, static_cast<int>(s.size())); }

  void Repeat(char c, int n) {
    if (n <= 0) return;
    std::cout.flush();
    DoorRepeatChar(c, static_cast<std::uint8_t>(n));
    col += n;
  }

  // Moves the cursor to field column target on the same row.
  void MoveTo(int target) {
    const int d = target - col;
    col = target;
    if (d != 0) DoorGotoXY(console::WhereX() + d, console::WhereY());
  }

  // Ctrl-Y: from the end of the text, each character is rubbed out with
  // backspace, fill, backspace.
  void EraseLine() {
    MoveTo(Length());
    std::string rub;
    for (int i = 0; i < Length(); ++i) rub += {kBackspace, fill, kBackspace};
    if (!rub.empty()) Write(rub, -Length());
    text.clear();
    pos = 0;
  }

  // The text from index from to its end, one fill after it, cursor back to pos.
  void RedrawFrom(int from) {
    std::string rest(text.substr(static_cast<std::size_t>(from)));
    rest += fill;
    Write(rest);
    MoveTo(pos);
  }

  bool IsSpace(int i) const { return text[static_cast<std::size_t>(i)] == ' '; }

  // Extended key by scan code; the result code (0 to 5).
  std::uint8_t Extended(std::uint8_t scanCode) {
    std::uint8_t code = scanCode;
    switch (scanCode) {
      case scan::kHome:
        pos = 0;
        MoveTo(pos);
        break;
      case scan::kEnd:
        pos = Length();
        MoveTo(pos);
        break;
      case scan::kLeft:
        if (pos > 0) MoveTo(--pos);
        else code = line_input::kLeftOut;
        break;
      case scan::kRight:
        if (pos < Length()) MoveTo(++pos);
        else code = line_input::kRightOut;
        break;
      case scan::kUp: code = line_input::kUp; break;
      case scan::kDown: code = line_input::kDown; break;
      case scan::kShiftTab: code = line_input::kShiftTab; break;
      case scan::kIns: insert = !insert; break;
      case scan::kDel:
        // After the text nothing goes, but the fill is still written at the
        // cursor (just past a full field) and the cursor comes back.
        if (pos < Length()) text.erase(static_cast<std::size_t>(pos));
        RedrawFrom(pos);
        break;
      case scan::kCtrlLeft:  // to the start of the word left of the cursor
        if (pos > 0) {
          int p = pos - 1;
          while (p > 0 && IsSpace(p)) --p;
          while (p > 0 && !IsSpace(p - 1)) --p;
          pos = p;
          MoveTo(pos);
        }
        break;
      case scan::kCtrlRight:  // past the word under the cursor and the spaces after it
        if (pos != Length()) {
          int p = pos + 1;
          while (p != Length() && !IsSpace(p)) ++p;
          while (p != Length() && IsSpace(p)) ++p;
          pos = p;
          MoveTo(pos);
        }
        break;
      default: break;
    }
    return code >= 1 && code <= 5 ? code : line_input::kOtherExtended;
  }

  // Backspace: the character left of the cursor goes, the rest closes up.
  void Backspace() {
    if (pos == 0) return;
    text.erase(static_cast<std::size_t>(pos - 1));
    --pos;
    Write(std::string_view(&kBackspace, 1), -1);
    RedrawFrom(pos);
  }

  // An accepted character at the cursor.
  void Enter(char c) {
    if (insert) {
      text.insert(static_cast<std::size_t>(pos), std::string_view(&c, 1));
      ++pos;
      Write(text.substr(static_cast<std::size_t>(pos - 1)));
      MoveTo(pos);
    } else {
      if (pos == Length()) text.push_back(c);
      else text.set(static_cast<std::size_t>(pos), c);
      ++pos;
      Write(std::string_view(&c, 1));
    }
  }
};

}  // namespace

std::uint8_t InputLine(String& Text, std::uint8_t MaxLen, std::bitset<256> Allowed,
                       std::bitset<256> Terminators, char Fill) {
  Allowed.reset(kBackquote);
  Text.truncate(MaxLen);
  LineEdit e{Text, MaxLen, Fill};

  e.Write(Text.view());
  e.Repeat(Fill, MaxLen - e.Length());
  e.pos = e.Length();
  e.MoveTo(e.pos);

  bool clear = true;  // the first key, if it is a character, replaces the text
  for (;;) {
    std::uint8_t code = static_cast<std::uint8_t>(TermHooks.ReadKey());
    if (code == 0) {
      code = e.Extended(static_cast<std::uint8_t>(TermHooks.ReadKey()));
    } else if (code == kCtrlY) {
      e.EraseLine();
    } else if (code == kCtrlV) {
      e.insert = !e.insert;
    } else if (code == static_cast<std::uint8_t>(kBackspace)) {
      e.Backspace();
    } else {
      // A field of no columns takes nothing, not even as the first key.
      const bool accepted =
          Allowed.test(code) &&
          (((e.Length() < MaxLen || !e.insert) && e.pos < MaxLen) || (clear && MaxLen > 0));
      if (accepted) {
        if (clear) e.EraseLine();
        e.Enter(static_cast<char>(code));
        if (e.pos == MaxLen) code = line_input::kFilled;
      } else if (!Terminators.test(code)) {
        e.Write(std::string_view(&kBell, 1), 0);
      }
    }
    clear = false;
    if (Terminators.test(code)) return code;
  }
}
