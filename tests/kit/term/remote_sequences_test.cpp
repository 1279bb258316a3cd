// The remote terminal sequences: exact bytes for each operation and caller.
#include "kit/term/remote_sequences.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/term/output_fixture.h"
#include "util/text.h"

namespace {

using namespace std::string_literals;
using testing_output::Caller;

// Adds nothing to the fixture but a suite name of its own. SetUp runs before each test, not
// between the rows of a table, so a row starts from whatever the row before it left unless the
// loop sets that state itself.
class RemoteSequencesTest : public testing_output::OutputTest {};

// SendColour compares the attribute the caller is known to have with the console's and sends the
// difference. ANSI output here drops bold or blink only through a reset, which leaves grey on
// black (7), so whatever differs from 7 must follow it.
TEST_F(RemoteSequencesTest, SendColourAnsiAndAvatar) {
  // In an attribute the low four bits are the foreground, the next three the background and the
  // top bit blink. From 0x8F to 0x1A blink has to go: 0 resets, 1 gives bright, 32 green and 44
  // blue. AVATAR's attribute command carries seven bits, so 0x9E goes out as 0x1E plus a separate
  // blink command.
  struct Case { const char* name; Caller caller; std::uint8_t from, to; std::string sent; } cases[] = {
      {"yellow", Caller::kAnsi, 7, 14, "\x1b[1;33m"},
      {"back to grey resets", Caller::kAnsi, 14, 7, "\x1b[0m"},
      {"white on blue", Caller::kAnsi, 7, 0x1F, "\x1b[1;44m"},
      {"blink off resets", Caller::kAnsi, 0x87, 0x07, "\x1b[0m"},
      {"reset keeps the colours", Caller::kAnsi, 0x8F, 0x1A, "\x1b[0;1;32;44m"},
      {"blink on only", Caller::kAnsi, 0x07, 0x87, "\x1b[5m"},
      {"background only", Caller::kAnsi, 0x07, 0x47, "\x1b[41m"},
      {"reset to black", Caller::kAnsi, 0x0F, 0x00, "\x1b[0;30m"},
      {"same sends nothing", Caller::kAnsi, 0x1E, 0x1E, ""},
      {"avatar attribute", Caller::kAvatar, 7, 14, "\x16\x01\x0e"},
      {"avatar with blink", Caller::kAvatar, 7, 0x9E, "\x16\x01\x1e\x16\x02"},
      {"avatar blink only", Caller::kAvatar, 0x1E, 0x9E, "\x16\x02"},
      {"avatar blink off", Caller::kAvatar, 0x9E, 0x1E, "\x16\x01\x1e"},
      {"plain sends nothing", Caller::kPlain, 7, 14, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetCaller(c.caller);
    Terminal.RemoteAttr = c.from;
    console::SetTextAttr(c.to);
    SendColour();
    EXPECT_EQ(Sent(), c.sent);
    // A plain caller was sent nothing, so the record of its colour must stay as it was.
    EXPECT_EQ(Terminal.RemoteAttr, c.caller == Caller::kPlain ? c.from : c.to);
  }
}

TEST_F(RemoteSequencesTest, ColourOperationsSendOnlyChanges) {
  SetCaller(Caller::kAnsi);
  DoorTextColor(14);
  EXPECT_EQ(Sent(), "\x1b[1;33m");
  DoorTextColor(14);
  EXPECT_EQ(Sent(), "");
  DoorTextBackground(1);
  EXPECT_EQ(Sent(), "\x1b[44m");
  // Low video turns 0x1E into 0x16. Losing bold takes a reset, so foreground and background are
  // sent again; high video afterwards only adds bold.
  DoorLowVideo();
  EXPECT_EQ(Sent(), "\x1b[0;33;44m");
  DoorHighVideo();
  EXPECT_EQ(Sent(), "\x1b[1m");
  EXPECT_EQ(console::TextAttr(), 0x1E);
  // The recorded colour survives the change of caller: text colour 2 keeps background 1 and gives
  // 0x12.
  SetCaller(Caller::kAvatar);
  DoorTextColor(2);
  EXPECT_EQ(Sent(), "\x16\x01\x12");
  Session.KitActive = false;  // outside kit mode: the console only
  DoorTextColor(4);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(console::TextAttr(), 0x14);
}

// Lengths decide. From row 20 to row 5 in column 1, moving up takes five bytes (ESC [15A) and the
// absolute form four (ESC [5H). From row 5 to 7 both take four, and the absolute one is tried
// first.
TEST_F(RemoteSequencesTest, GotoXYAnsiPicksTheShortestCandidate) {
  SetCaller(Caller::kAnsi);
  struct Case { const char* name; int fx, fy, x, y; std::string sent; } cases[] = {
      {"home", 10, 10, 1, 1, "\x1b[H"},
      {"down one", 5, 10, 5, 11, "\x1b[1B"},
      {"up three", 5, 10, 5, 7, "\x1b[3A"},
      {"right", 10, 5, 30, 5, "\x1b[20C"},
      {"left", 30, 5, 10, 5, "\x1b[20D"},
      {"column 1", 1, 3, 1, 5, "\x1b[5H"},
      {"column 1 beats up", 1, 20, 1, 5, "\x1b[5H"},
      {"row 1", 5, 9, 40, 1, "\x1b[;40H"},
      {"full", 10, 5, 20, 7, "\x1b[7;20H"},
      {"a tie goes to the earlier candidate", 1, 5, 1, 7, "\x1b[7H"},
      {"relative beats row 1", 10, 1, 5, 1, "\x1b[5D"},
      {"x clamped to 80", 10, 5, 99, 5, "\x1b[70C"},
      {"own position sends nothing", 7, 7, 7, 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.fx, c.fy);
    DoorGotoXY(c.x, c.y);
    EXPECT_EQ(Sent(), c.sent);
    if (!c.sent.empty()) {
      EXPECT_EQ(console::WhereX(), std::min(c.x, 80));
      EXPECT_EQ(console::WhereY(), c.y);
    }
  }
}

// One step in any direction costs two bytes, the full position four: 0x16 0x08, then row 7 and
// column 20 as raw bytes.
TEST_F(RemoteSequencesTest, GotoXYAvatarShortMoves) {
  SetCaller(Caller::kAvatar);
  struct Case { const char* name; int fx, fy, x, y; std::string sent; } cases[] = {
      {"down", 5, 5, 5, 6, "\x16\x04"},
      {"up", 5, 5, 5, 4, "\x16\x03"},
      {"right", 5, 5, 6, 5, "\x16\x06"},
      {"left", 5, 5, 4, 5, "\x16\x05"},
      {"position row then column", 5, 5, 20, 7, "\x16\x08\x07\x14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.fx, c.fy);
    // Set again for each row, because every move, short or absolute, must leave insert mode on the
    // kit's side too.
    Terminal.AvatarInsertMode = true;
    DoorGotoXY(c.x, c.y);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_FALSE(Terminal.AvatarInsertMode);
    EXPECT_EQ(console::WhereX(), c.x);
    EXPECT_EQ(console::WhereY(), c.y);
  }
}

// After a write that reaches column 80 the caller's cursor may stand in
// column 80 still (a terminal that wraps late) or on the next row (one that
// wraps at once): the next move goes absolute, then the shortest rule holds
// again. Below column 80 nothing changes.
TEST_F(RemoteSequencesTest, GotoXYAfterAWriteInColumn80IsAbsolute) {
  // The text is written first, then the cursor moved; sent holds the bytes of both. Steps of one
  // case build on each other.
  struct Step { std::string text; int x, y; std::string sent; };
  // Ten characters from column 71 fill the row and put the console at column 1 of row 10. Moving
  // to column 60 would be shorter as ESC [59C, but that counts from a place the caller may not be
  // in. After the absolute move "ab" ends at column 62, so three to the right is enough again.
  struct Case { const char* name; Caller caller; std::vector<Step> steps; } cases[] = {
      {"ansi: ten characters from column 71", Caller::kAnsi,
       {{"0123456789", 60, 10, "0123456789\x1b[10;60H"}, {"ab", 65, 10, "ab\x1b[3C"}}},
      {"avatar: the same", Caller::kAvatar,
       {{"0123456789", 60, 10, "0123456789\x16\x08\x0a\x3c"}, {"ab", 63, 10, "ab\x16\x06"}}},
      {"ansi: nine characters stay below column 80", Caller::kAnsi, {{"012345678", 60, 9, "012345678\x1b[20D"}}},
      {"ansi: text past column 80 lands alike on both", Caller::kAnsi,
       {{"0123456789ab", 10, 10, "0123456789ab\x1b[7C"}}},
      {"ansi: a move to where the console stands is sent", Caller::kAnsi,
       {{"0123456789", 1, 10, "0123456789\x1b[10H"}, {"", 1, 10, ""}}},
      // The caller is put where the PC's cursor is before the line end, which
      // then moves both alike.
      {"ansi: a line end after it, then the move", Caller::kAnsi,
       {{"0123456789\r\n", 5, 11, "0123456789\x1b[10H\r\n\x1b[4C"}}},
      {"ansi: a colour between keeps it unknown", Caller::kAnsi,
       {{"0123456789`F14:", 2, 10, "0123456789\x1b[1;33m\x1b[10;2H"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A full restart, since a case may leave a changed colour or an uncertain caller cursor that
    // would alter the next one's bytes.
    Restart(c.caller);
    At(71, 9);
    for (const Step& st : c.steps) {
      Write(st.text);
      DoorGotoXY(st.x, st.y);
      EXPECT_EQ(Sent(), st.sent);
      EXPECT_EQ(console::WhereX(), st.x);
      EXPECT_EQ(console::WhereY(), st.y);
    }
  }
}

// Erasing without positioning could clear the end of row 9 on a terminal still standing in column
// 80. Once the position has been sent, the second erase goes out alone.
TEST_F(RemoteSequencesTest, ClrEolAfterAWriteInColumn80PositionsFirst) {
  SetCaller(Caller::kAnsi);
  At(71, 9);
  Write("0123456789");
  Sent();
  DoorClrEol();
  EXPECT_EQ(Sent(), "\x1b[10H\x1b[K");
  DoorClrEol();
  EXPECT_EQ(Sent(), "\x1b[K");
  SetCaller(Caller::kAvatar);
  At(75, 3);
  Write("abcdef");
  Sent();
  DoorClrEol();
  EXPECT_EQ(Sent(), "\x16\x08\x04\x01\x16\x07");
}

// With status page 1 the lowest row is 23, so a move from row 5 to 24 becomes 18 down; with page
// 10 it is 25.
TEST_F(RemoteSequencesTest, GotoXYKeepsOffTheStatusBarRows) {
  SetCaller(Caller::kAnsi);
  ExitInfo.SetStatusPage(1);
  At(5, 5);
  DoorGotoXY(5, 24);
  EXPECT_EQ(Sent(), "\x1b[18B");
  EXPECT_EQ(console::WhereY(), 23);
  ExitInfo.SetStatusPage(10);
  DoorGotoXY(5, 30);
  EXPECT_EQ(Sent(), "\x1b[2B");
  EXPECT_EQ(console::WhereY(), 25);
}

// A plain caller can only be moved with line ends, spaces and backspaces. A higher row is out of
// reach, yet the column is still adjusted; ex and ey are where the console must end up.
TEST_F(RemoteSequencesTest, GotoXYPlainTerminalMoves) {
  SetCaller(Caller::kPlain);
  struct Case { const char* name; int fx, fy, x, y; std::string sent; int ex, ey; } cases[] = {
      {"down and right", 1, 1, 3, 2, "\r\n  ", 3, 2},
      {"up is impossible", 10, 5, 10, 2, "", 10, 5},
      {"up moves along the row", 10, 5, 4, 2, "\b\b\b\b\b\b", 4, 5},
      {"left of column 1 is column 1", 3, 5, 0, 5, "\b\b", 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.fx, c.fy);
    DoorGotoXY(c.x, c.y);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(console::WhereX(), c.ex);
    EXPECT_EQ(console::WhereY(), c.ey);
  }
}

// The moves write until the cursor arrives, so they must also give up when a write does not move
// it. Otherwise this test would hang rather than fail.
TEST_F(RemoteSequencesTest, PlainMovesEndWhenTheCursorCannotMove) {
  SetCaller(Caller::kPlain);
  // Output stopped: every write is discarded and the cursor stays.
  TextDevice.StopKeys = "\0s"s;
  At(10, 5);
  DoorGotoXY(30, 9);
  DoorGotoXY(2, 5);
  DoorClrEol();
  EXPECT_EQ(console::WhereX(), 10);
  EXPECT_EQ(console::WhereY(), 5);
  EXPECT_EQ(Sent(), "");
  // A line end on the window's last row scrolls but does not move down.
  TextDevice.StopKeys.clear();
  console::Window(1, 1, 80, 23);
  At(1, 23);
  DoorGotoXY(1, 25);
  EXPECT_EQ(console::WhereY(), 23);
}

TEST_F(RemoteSequencesTest, ClrScrClrEolAndRepeat) {
  struct Case { const char* name; Caller caller; std::string clrscr, clreol; } cases[] = {
      {"ansi", Caller::kAnsi, ":\b \b\x1b[0;36m\x1b[2J\x1b[H", "\x1b[K"},
      {"avatar", Caller::kAvatar, ":\b \b\x16\x01\x03\x0c", "\x16\x07"},
      {"plain", Caller::kPlain, ":\b \b\x16\x01\x03\x0c", std::string(10, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetCaller(c.caller);
    console::SetTextAttr(0x1E);
    // Starting from bright on blue forces the reset in the expected ANSI colour; the colour goes
    // out before the clear so that the blanked cells take it.
    Terminal.RemoteAttr = 0x1E;
    Write("junk");
    Sent();
    DoorClrScr();
    EXPECT_EQ(Sent(), c.clrscr);
    EXPECT_EQ(console::TextAttr(), 3);
    EXPECT_EQ(Terminal.RemoteAttr, 3);
    EXPECT_EQ(screen::RowText(1, 1, 4), "    ");
    EXPECT_EQ(screen::AttrAt(1, 1), 3);
    At(70, 4);
    DoorClrEol();
    EXPECT_EQ(Sent(), c.clreol);
    // The ten spaces fill columns 70 to 79 and stop in column 80 without wrapping, while the erase
    // commands leave the cursor alone.
    EXPECT_EQ(console::WhereX(), c.caller == Caller::kPlain ? 80 : 70);
  }
}

// The repeat command is three bytes whatever the count, here 40 sent as "(", so two characters are
// cheaper written out. An ANSI caller gets every character.
TEST_F(RemoteSequencesTest, RepeatCharUsesAvatarForMoreThanTwo) {
  SetCaller(Caller::kAvatar);
  At(1, 2);
  DoorRepeatChar('-', 40);
  EXPECT_EQ(Sent(), "\x19-(");
  EXPECT_EQ(screen::RowText(2, 1, 41), std::string(40, '-') + " ");
  DoorRepeatChar('=', 2);
  EXPECT_EQ(Sent(), "==");
  SetCaller(Caller::kAnsi);
  DoorRepeatChar('*', 5);
  EXPECT_EQ(Sent(), "*****");
}

}  // namespace
