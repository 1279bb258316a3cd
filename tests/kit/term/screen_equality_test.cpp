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
      SetUp();
      SetCaller(caller);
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
