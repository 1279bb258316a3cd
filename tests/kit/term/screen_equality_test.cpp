// The output path's promise: the sysop's screen and the caller's show the
// same thing. Random but valid sequences of kit operations and text go
// through the kit; the local cell buffer must equal, cell by cell, what an
// independent terminal shows when fed the bytes the caller was sent.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/kit/term/output_fixture.h"
#include "tests/support/avatar_screen.h"
#include "tests/support/vterm_screen.h"

namespace {

using testing_output::Caller;

class ScreenEqualityTest : public testing_output::OutputTest {
 protected:
  int R(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  // Columns left before text would reach column 80 (where a terminal's
  // deferred wrap and the PC's immediate one part ways).
  int Room() { return 80 - console::WhereX(); }
  // A printable character; backquotes only where a test writes codes.
  char Glyph() {
    if (R(0, 4) == 0) return static_cast<char>(R(0x80, 0xFE));
    char c = static_cast<char>(R(0x20, 0x7E));
    return c == '`' ? 'q' : c;
  }
  std::string Text(int max) {
    std::string s;
    for (int n = R(0, std::min(max, 12)); n > 0; --n) s += Glyph();
    return s;
  }
  std::string Num(int v) { return std::to_string(v); }

  // One random step valid for every caller.
  void CommonStep() {
    const int x = console::WhereX(), y = console::WhereY();
    switch (R(0, 13)) {
      case 0: DoorGotoXY(R(1, 80), R(1, 25)); break;
      case 1: DoorGotoXY(std::min(80, x + R(-3, 3)), std::max(1, y + R(-2, 2))); break;
      case 2: DoorTextColor(static_cast<std::uint8_t>(R(0, 15))); break;
      case 3: DoorTextBackground(static_cast<std::uint8_t>(R(0, 7))); break;
      case 4: if (R(0, 1)) DoorHighVideo(); else DoorLowVideo(); break;
      case 5: if (R(0, 6) == 0) DoorClrScr(); break;
      case 6: DoorClrEol(); break;
      case 7: if (Room() > 0) DoorRepeatChar(Glyph(), static_cast<std::uint8_t>(R(0, Room()))); break;
      case 8: Write("`F" + Num(R(0, 15)) + ":" + Text(Room())); break;  // codes take no room
      case 9: Write("`b" + Num(R(0, 7)) + ":" + Text(Room())); break;
      case 10: Write("`G" + Num(R(1, 80)) + "," + Num(R(1, 25)) + ":"); break;
      case 11: if (Room() > 2) Write("`D" + Num(R(0x41, 0x5A)) + "," + Num(R(0, Room())) + ":"); break;
      case 12: if (y < 25 && R(0, 2) == 0) Write("\r\n"); break;
      default: Write(Text(Room())); break;
    }
  }

  // ANSI display text: colours and moves that stay on the screen.
  void AnsiStep() {
    const int x = console::WhereX(), y = console::WhereY();
    static const int sgr[] = {0, 1, 5, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
    std::string s = "\x1b[";
    switch (R(0, 6)) {
      case 0:
        for (int n = R(1, 3); n > 0; --n) s += Num(sgr[R(0, 18)]) + ";";
        s.back() = 'm';
        break;
      case 1: if (y > 1) s += Num(R(1, y - 1)) + "A"; else s += "B"; break;
      case 2: if (y < 25) s += Num(R(1, 25 - y)) + "B"; else s += "A"; break;
      case 3: if (x < 79) s += Num(R(1, 79 - x)) + "C"; else s += "D"; break;
      case 4: if (x > 1) s += Num(R(1, x - 1)) + "D"; else s += "C"; break;
      case 5: s += Num(R(1, 25)) + ";" + Num(R(1, 79)) + "H"; break;
      default: s += "K"; break;
    }
    Write(s);
    Write(Text(Room()));
  }

  // AVATAR display text: the commands a caller's AVATAR terminal knows.
  void AvatarStep() {
    const int x = console::WhereX(), y = console::WhereY();
    std::string s;
    auto b = [&s](int v) { s += static_cast<char>(v); };
    switch (R(0, 9)) {
      case 0: b(0x16); b(1); b(R(0, 127)); break;
      case 1: b(0x16); b(8); b(R(1, 25)); b(R(1, 79)); break;
      case 2: if (Room() > 0) { b(0x19); b(Glyph()); b(R(0, Room())); } break;
      case 3: b(0x16); b(y > 1 ? 3 : 4); break;
      case 4: b(0x16); b(x < 79 ? 6 : 5); break;
      case 5: b(0x16); b(7); break;
      case 6: b(0x16); b(13); b(R(0, 127)); b(R(0x41, 0x5A)); b(R(0, 30)); b(R(0, 90)); break;
      case 7: b(0x16); b(14); break;
      case 8: {  // repeat pattern, kept inside the row
        int len = R(1, 3), count = Room() / len;
        if (count > 0) {
          b(0x16); b(25); b(len);
          for (int i = 0; i < len; ++i) b(Glyph());
          b(R(0, std::min(count, 20)));
        }
        break;
      }
      default:
        if (R(0, 8) == 0) b(0x0C);
        break;
    }
    Write(s);
    if (R(0, 3) == 0 && Room() > 4) {  // insert a little text, then leave insert mode
      Write("\x16\x09" + Text(3));
      Write("\x16\x06");
    }
    Write(Text(Room()));
  }

  void Run(Caller caller, const std::function<void()>& extra, const std::function<void(int)>& check) {
    for (int round = 0; round < 40; ++round) {
      Restart(caller);
      rng.seed(static_cast<unsigned>(1000 + round));
      for (int step = 0; step < 60; ++step) {
        if (R(0, 2) == 0) extra();
        else CommonStep();
      }
      check(round);
      if (HasFailure()) return;
    }
  }

  std::mt19937 rng;
};

// A blank cell's foreground does not show, and a terminal's erase takes only
// the colours from its pen; so blanks compare by colours, others by all.
bool SameCell(std::uint8_t ch, std::uint8_t attr, std::uint8_t rch, std::uint8_t rattr) {
  if (ch != rch) return false;
  if (ch == ' ') return (attr & 0x77) == (rattr & 0x77);
  return attr == rattr;
}

#ifdef DOLK_HAVE_VTERM
TEST_F(ScreenEqualityTest, AnsiCallerSeesTheLocalScreen) {
  Run(Caller::kAnsi, [this] { AnsiStep(); }, [this](int round) {
    vterm_screen::AnsiTerminal caller;
    caller.Feed(link.sent);
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        auto c = caller.At(x, y);
        if (!SameCell(static_cast<std::uint8_t>(screen::CharAt(x, y)), screen::AttrAt(x, y), c.ch, c.attr)) {
          ADD_FAILURE() << "round " << round << " cell " << x << "," << y << ": local '"
                        << screen::CharAt(x, y) << "' " << int(screen::AttrAt(x, y)) << ", caller '"
                        << char(c.ch) << "' " << int(c.attr) << "\n" << ::testing::PrintToString(link.sent);
          return;
        }
      }
    EXPECT_EQ(caller.CursorX(), console::WhereX()) << "round " << round;
    EXPECT_EQ(caller.CursorY(), console::WhereY()) << "round " << round;
  });
}
#endif

TEST_F(ScreenEqualityTest, AvatarCallerSeesTheLocalScreen) {
  Run(Caller::kAvatar, [this] { AvatarStep(); }, [this](int round) {
    avatar_screen::AvatarTerminal caller;
    caller.Feed(link.sent);
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x)
        if (!SameCell(static_cast<std::uint8_t>(screen::CharAt(x, y)), screen::AttrAt(x, y),
                      caller.CharAt(x, y), caller.AttrAt(x, y))) {
          ADD_FAILURE() << "round " << round << " cell " << x << "," << y << ": local '"
                        << screen::CharAt(x, y) << "' " << int(screen::AttrAt(x, y)) << ", caller '"
                        << char(caller.CharAt(x, y)) << "' " << int(caller.AttrAt(x, y));
          return;
        }
    EXPECT_EQ(caller.CursorX(), console::WhereX()) << "round " << round;
    EXPECT_EQ(caller.CursorY(), console::WhereY()) << "round " << round;
  });
}

#ifdef DOLK_HAVE_VTERM
// The local cells that differ from the caller's libvterm screen, and a
// differing cursor; empty when the screens are equal.
std::string VtermDifferences(const std::string& sent,
                             vterm_screen::Controls controls = vterm_screen::Controls::kVt) {
  vterm_screen::AnsiTerminal caller(controls);
  caller.Feed(sent);
  std::string out;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      auto c = caller.At(x, y);
      if (!SameCell(static_cast<std::uint8_t>(screen::CharAt(x, y)), screen::AttrAt(x, y), c.ch, c.attr) &&
          out.size() < 300)
        out += " cell " + std::to_string(x) + "," + std::to_string(y) + ": local " +
               std::to_string(static_cast<std::uint8_t>(screen::CharAt(x, y))) + "/" +
               std::to_string(screen::AttrAt(x, y)) + ", caller " + std::to_string(c.ch) + "/" +
               std::to_string(c.attr);
    }
  if (caller.CursorX() != console::WhereX() || caller.CursorY() != console::WhereY())
    out += " cursor local " + std::to_string(console::WhereX()) + "," + std::to_string(console::WhereY()) +
           ", caller " + std::to_string(caller.CursorX()) + "," + std::to_string(caller.CursorY());
  return out;
}
#endif

// Text that reaches column 80, and runs on past it, among random moves,
// colours, clears, line ends and backspaces, also straight after a character
// in column 80 and on the last row: whether the caller's terminal wraps late
// (libvterm) or at once (the AVATAR decoder), its screen equals the local
// one.
class Column80Test : public ScreenEqualityTest {
 protected:
  // Text from the cursor: to column 80 exactly, past it onto the next row,
  // or short of it.
  void TextStep() {
    const int x = console::WhereX();
    const int toEdge = 81 - x;  // characters that end in column 80
    int n;
    switch (R(0, 2)) {
      case 0: n = toEdge; break;
      case 1: n = toEdge + R(1, 10); break;
      default: n = R(0, toEdge - 1); break;
    }
    std::string s;
    for (int i = 0; i < n; ++i) s += Glyph();
    Write(s);
    atEdge = n == toEdge;
  }

  void Step(Caller caller) {
    const int x = console::WhereX(), y = console::WhereY();
    const bool edge = atEdge;
    const int kind = R(0, 12);
    atEdge = false;
    switch (kind) {
      case 0: case 1: case 2: TextStep(); break;
      case 3: DoorGotoXY(R(1, 80), R(1, 25)); break;
      case 4: DoorGotoXY(std::max(1, std::min(80, x + R(-3, 3))), std::max(1, y + R(-2, 2))); break;
      case 5: DoorGotoXY(x, std::max(1, y - R(0, 1))); break;
      case 6:  // a colour leaves the cursor where it was
        DoorTextColor(static_cast<std::uint8_t>(R(0, 15)));
        atEdge = edge;
        break;
      case 7: DoorClrEol(); break;
      case 8: Write("`X" + std::string(R(0, 1) ? "+" : "-") + Num(R(0, 5)) + ":"); break;
      case 9: Write("`G" + Num(R(1, 80)) + "," + Num(R(1, 25)) + ":"); break;
      case 10: Write(R(0, 3) == 0 ? "\b" : "\r\n"); break;
      case 11:
        if (R(0, 9) == 0) DoorClrScr();
        else atEdge = edge;
        break;
      default:
        if (caller == Caller::kAnsi) Write("\x1b[" + Num(R(1, 25)) + ";" + Num(R(1, 80)) + "H");
        else Write(std::string("\x16\x08") + static_cast<char>(R(1, 25)) + static_cast<char>(R(1, 80)));
        break;
    }
  }

  // Rounds of random steps, each ending with a move; check(round) after each.
  void Rounds(Caller caller, int rounds, const std::function<void(int)>& check) {
    for (int round = 0; round < rounds; ++round) {
      Restart(caller);
      rng.seed(static_cast<unsigned>(5000 + round));
      atEdge = false;
      for (int step = 0; step < 40; ++step) Step(caller);
      DoorGotoXY(R(1, 80), R(1, 25));
      check(round);
      if (HasFailure()) return;
    }
  }

  bool atEdge = false;  // the last text ended with a character in column 80
};

#ifdef DOLK_HAVE_VTERM
TEST_F(Column80Test, AnAnsiCallerWhoseTerminalWrapsLateSeesTheLocalScreen) {
  Rounds(Caller::kAnsi, 200, [this](int round) {
    EXPECT_EQ(VtermDifferences(link.sent), "") << "round " << round << "\n" << ::testing::PrintToString(link.sent);
  });
}
#endif

#ifdef DOLK_HAVE_VTERM
// A display file made for the PC console, written as DisplayFile writes one
// (pieces of 128 bytes): a row of 80 "=" and then CR LF, text up to column 80
// and on, and the same on the last row, which scrolls. The PC wraps at once,
// libvterm late, as xterm does: the caller's screen is the local one. A file
// that never reaches column 80 goes as it is.
TEST_F(Column80Test, APcConsoleDisplayFileLandsAlikeOnATerminalThatWrapsLate) {
  auto show = [this](const std::string& file) {
    for (std::size_t i = 0; i < file.size(); i += 128) Write(std::string_view(file).substr(i, 128));
  };
  const std::string rule(80, '=');
  std::string file = "\x1b[2J\x1b[H\x1b[1;36m" + rule + "\r\n" + "below the rule\r\n" + std::string(80, 'a') +
                     "continued\r\n\x1b[0m";
  for (int row = 6; row < 25; ++row) file += "row " + std::to_string(row) + "\r\n";
  file += std::string(75, 'z') + "\x1b[31mZZZZZ\r\nlast\x1b[1A\x1b[3Dup\b!";
  Restart(Caller::kAnsi);
  show(file);
  EXPECT_EQ(VtermDifferences(link.sent), "") << ::testing::PrintToString(link.sent);
  // The local screen as the PC shows it: the wrap, then the line end's own
  // row; the last row's wrap scrolled it before its line end did.
  // Scrolled up twice: the rule and the empty row after it are gone.
  EXPECT_EQ(screen::RowText(1, 1, 14), "below the rule");
  EXPECT_EQ(screen::RowText(2, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(screen::RowText(3, 1, 9), "continued");
  EXPECT_EQ(screen::RowText(23, 1, 80), std::string(75, 'z') + "ZZZZZ");
  EXPECT_EQ(screen::RowText(24, 1, 4), " u! ");
  EXPECT_EQ(screen::RowText(25, 1, 5), "last ");

  const std::string narrow = "\x1b[2J\x1b[H" + std::string(79, '-') + "\r\n" + "\x1b[1;33mshort\r\n\x1b[5Cend\b!";
  Restart(Caller::kAnsi);
  show(narrow);
  EXPECT_EQ(Sent(), narrow);
}
#endif

TEST_F(Column80Test, AnAvatarCallerSeesTheLocalScreen) {
  Rounds(Caller::kAvatar, 200, [this](int round) {
    avatar_screen::AvatarTerminal caller;
    caller.Feed(link.sent);
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x)
        if (!SameCell(static_cast<std::uint8_t>(screen::CharAt(x, y)), screen::AttrAt(x, y), caller.CharAt(x, y),
                      caller.AttrAt(x, y))) {
          ADD_FAILURE() << "round " << round << " cell " << x << "," << y;
          return;
        }
    EXPECT_EQ(caller.CursorX(), console::WhereX()) << "round " << round;
    EXPECT_EQ(caller.CursorY(), console::WhereY()) << "round " << round;
  });
}

#ifdef DOLK_HAVE_VTERM
// Sequences of third-party ANSI art beyond the kit's own: consumed whole,
// acted on where the kit knows them, and the local screen equals libvterm's
// for each; the caller gets the bytes as they are.
TEST_F(ScreenEqualityTest, SequencesBeyondTheTableLeaveTheScreensAlike) {
  const std::string row = "0123456789abcdefghij\r\n";
  struct Case { const char* name; std::string text; } cases[] = {
      {"private modes", "ab\x1b[?7hcd\x1b[?25l\x1b[?25hef\x1b[?1;1000hgh"},
      {"other private and intermediate sequences", "ab\x1b[>c\x1b[5 q\x1b[=5hcd\x1b[?2004lef"},
      {"a status report request", "ab\x1b[6ncd"},
      {"256 colours", "\x1b[38;5;208mA\x1b[38;5;21mB\x1b[38;5;46mC\x1b[38;5;244mD\x1b[38;5;231mE"},
      {"the 16 of the 256", "\x1b[38;5;3mA\x1b[38;5;9mB\x1b[38;5;15mC\x1b[0;38;5;4mD"},
      {"256-colour backgrounds", "\x1b[48;5;21mA\x1b[48;5;12mB\x1b[48;5;196mC\x1b[48;5;2mD"},
      {"red, green, blue", "\x1b[38;2;255;255;0mA\x1b[48;2;170;0;0mB\x1b[38;2;10;10;200mC"},
      {"bold with 256 colours", "\x1b[1;38;5;196mA\x1b[0;1;38;5;2mB"},
      {"colours with colons", "\x1b[38:5:208mA\x1b[38:2:255:0:255mB\x1b[48:5:4mC\x1b[4:0mD"},
      {"a bright colour, then a dark one", "\x1b[91mA\x1b[31mB\x1b[1;95mC\x1b[22mD\x1b[35mE\x1b[1;39mF"},
      {"parameters after an extended colour", "\x1b[38;5;208;1;44mA\x1b[48;2;0;0;0;33mB"},
      {"an extended colour cut short", "\x1b[32;38;5mA\x1b[31;48;2;1mB"},
      {"bright colours", "\x1b[90mA\x1b[97mB\x1b[103mC\x1b[0;94;41mD"},
      {"default colours", "\x1b[1;31;44mA\x1b[39mB\x1b[49mC"},
      {"erase to the line start", row + row + "\x1b[1;5H\x1b[1K" + "\x1b[2;20H\x1b[44m\x1b[1K"},
      {"erase the line", row + row + "\x1b[1;5H\x1b[2K" + "\x1b[2;7H\x1b[0;41m\x1b[2Kx"},
      {"erase to the line end", row + row + "\x1b[1;5H\x1b[0K" + "\x1b[2;7H\x1b[K"},
      {"erase with an unknown parameter", row + "\x1b[1;5H\x1b[3K"},
      {"unknown final bytes", "ab\x1b[5zcd\x1b[1;2$pef\x1b[[Agh"},
      {"moves and colours still act", "\x1b[5;10Hx\x1b[2Ay\x1b[3Cz\x1b[1;32mw\x1b[9;9Hv\x1b[0;44mu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(Caller::kAnsi);
    Write(c.text);
    EXPECT_EQ(link.sent, c.text) << "the caller's bytes are the text's";
    EXPECT_EQ(VtermDifferences(link.sent), "");
  }
}
#endif

// A plain terminal: text, CR, LF, BS and the form feed that clears it.
TEST_F(ScreenEqualityTest, PlainCallerSeesTheLocalText) {
  Run(Caller::kPlain, [this] { CommonStep(); }, [this](int round) {
    std::string rows(25 * 80, ' ');
    int x = 1, y = 1;
    for (char ch : link.sent) {
      auto b = static_cast<std::uint8_t>(ch);
      if (b == '\r') x = 1;
      else if (b == '\n') y = std::min(y + 1, 25);
      else if (b == '\b') x = std::max(x - 1, 1);
      else if (b == 0x0C) { rows.assign(25 * 80, ' '); x = y = 1; }
      else if (b >= 0x20) {
        rows[(y - 1) * 80 + (x - 1)] = ch;
        if (++x > 80) { x = 1; y = std::min(y + 1, 25); }
      }
    }
    for (int r = 1; r <= 25; ++r)
      ASSERT_EQ(screen::RowText(r), rows.substr((r - 1) * 80, 80)) << "round " << round << " row " << r;
  });
}

}  // namespace
