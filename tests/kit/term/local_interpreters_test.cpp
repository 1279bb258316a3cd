// The local ANSI and AVATAR interpreters, fed through the door text device
// as the door's output reaches them, and fed random junk.
#include <gtest/gtest.h>

#include <random>

#include "tests/kit/term/output_fixture.h"

namespace {

using namespace std::string_literals;
using testing_output::Caller;

class LocalInterpretersTest : public testing_output::OutputTest {};

TEST_F(LocalInterpretersTest, AnsiSequences) {
  struct Case {
    const char* name;
    int fx, fy;
    std::string in;
    int x, y;            // the cursor afterwards
    std::string row;     // the cursor row's text from column 1
    std::uint8_t attr;   // the local attribute afterwards
  } cases[] = {
      {"colour", 1, 1, "\x1b[1;33mA", 2, 1, "A", 14},
      {"reset", 1, 1, "\x1b[1;33m\x1b[mA", 2, 1, "A", 7},
      {"up too far", 4, 5, "\x1b[10A", 4, 5, "", 7},
      {"up", 4, 5, "\x1b[3A", 4, 2, "", 7},
      {"down", 4, 5, "\x1b[B", 4, 6, "", 7},
      {"forward", 4, 5, "\x1b[2C", 6, 5, "", 7},
      {"back too far", 4, 5, "\x1b[4D", 4, 5, "", 7},
      {"position", 4, 5, "\x1b[10;20H", 20, 10, "", 7},
      {"position defaults", 4, 5, "\x1b[;f", 1, 1, "", 7},
      {"a parameter past 255: the sequence is consumed and does nothing", 4, 5, "\x1b[300C", 4, 5, "     ", 7},
      {"255 is kept", 4, 5, "\x1b[255D", 4, 5, "", 7},
      {"save and restore", 4, 5, "\x1b[s\x1b[9;9H\x1b[u", 4, 5, "", 7},
      {"reverse", 1, 1, "\x1b[7mR", 2, 1, "R", 0x70},
      {"foreground keeps intensity", 1, 1, "\x1b[1m\x1b[34mB", 2, 1, "B", 0x09},
      {"background", 1, 1, "\x1b[41mB", 2, 1, "B", 0x47},
      {"blink", 1, 1, "\x1b[5mB", 2, 1, "B", 0x87},
      {"blink off keeps the colour before", 1, 1, "\x1b[1;5;32m\x1b[25mB", 2, 1, "B", 0x0A},
      {"no bracket reuses the parameters", 1, 1, "\x1b[2C\x1b" "C", 5, 1, "", 7},
      {"unknown final byte", 1, 1, "\x1b[5zQ", 2, 1, "Q", 7},
      {"38:2 with a colour space", 1, 1, "\x1b[38:2::255:0:255mX", 2, 1, "X", 13},
      {"private mode", 1, 1, "\x1b[?25lX", 2, 1, "X", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    At(c.fx, c.fy);
    Write(c.in);
    EXPECT_EQ(console::WhereX(), c.x);
    EXPECT_EQ(console::WhereY(), c.y);
    if (!c.row.empty()) {
      EXPECT_EQ(screen::RowText(c.y, 1, static_cast<int>(c.row.size())), c.row);
    }
    EXPECT_EQ(console::TextAttr(), c.attr);
    EXPECT_EQ(Terminal.RemoteAttr, c.attr);
    EXPECT_EQ(Sent(), c.in);  // the caller gets exactly the text
  }
}

TEST_F(LocalInterpretersTest, AnsiClearsAndLines) {
  Write("line1\r\nline2\r\nline3");
  Write("\x1b[J\x1b[1J");
  EXPECT_EQ(screen::RowText(1, 1, 5), "line1");
  Write("\x1b[1;1H\x1b[L");
  EXPECT_EQ(screen::RowText(2, 1, 5), "line1");
  Write("\x1b[2M");
  EXPECT_EQ(screen::RowText(1, 1, 5), "line2");
  Write("\x1b[1;3H\x1b[K");
  EXPECT_EQ(screen::RowText(1, 1, 5), "li   ");
  Write("\x1b[2J");
  EXPECT_EQ(screen::RowText(1, 1, 5), "     ");
}

TEST_F(LocalInterpretersTest, MoreThan100ParametersAreIgnored) {
  std::string seq = "\x1b[";
  for (int i = 0; i < 150; ++i) seq += "1;";
  seq += "33mX";
  Write(seq);
  EXPECT_EQ(LocalAnsi.EscParamIndex, kMaxEscParams);
  EXPECT_EQ(console::TextAttr(), 0x0F);  // the 33 after the hundredth was ignored
  EXPECT_EQ(screen::CharAt(1, 1), 'X');
}

TEST_F(LocalInterpretersTest, AvatarCommands) {
  SetCaller(Caller::kAvatar);
  struct Case {
    const char* name;
    std::string in, sent;
    int x, y;
    std::uint8_t attr;
  } cases[] = {
      {"attribute", "\x16\x01\x1e", "\x16\x01\x1e", 10, 10, 0x1E},
      {"attribute drops blink", "\x16\x01\x9e", "\x16\x01\x9e", 10, 10, 0x1E},
      {"blink", "\x16\x02", "\x16\x02", 10, 10, 0x87},
      {"up", "\x16\x03", "\x16\x03", 10, 9, 7},
      {"down", "\x16\x04", "\x16\x04", 10, 11, 7},
      {"left", "\x16\x05", "\x16\x05", 9, 10, 7},
      {"right", "\x16\x06", "\x16\x06", 11, 10, 7},
      {"position", "\x16\x08\x03\x05", "\x16\x08\x03\x05", 5, 3, 7},
      {"position off the screen", "\x16\x08\x1e\x05", "\x16\x08\x1e\x05", 10, 10, 7},
      {"repeat", "\x19*\x05", "\x19*\x05", 15, 10, 7},
      {"repeat none", "\x19*\x00"s, "\x19*\x00"s, 10, 10, 7},
      {"unknown command is text", "\x16\x0f", "\x16\x0f", 12, 10, 7},
      {"clear screen", "\x0c", "\x16\x01\x03\x0c", 1, 1, 3},
      {"pattern", "\x16\x19\x02" "ab\x03", "ababab", 16, 10, 7},
      {"a pattern inside a pattern is dropped", "\x16\x19\x05\x16\x19\x01" "ab\x02", "", 10, 10, 7},
      {"pattern of nothing", "\x16\x19\x00\x04"s, "", 10, 10, 7},
      {"pattern too long for the sequence", "\x16\x19\xfcZ", "\x16\x19\xfcZ", 14, 10, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(Caller::kAvatar);
    At(10, 10);
    Write(c.in);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(console::WhereX(), c.x);
    EXPECT_EQ(console::WhereY(), c.y);
    EXPECT_EQ(console::TextAttr(), c.attr);
    EXPECT_TRUE(LocalAvatar.AvatarSequence.empty());
  }
}

// ^L, ^V and ^Y are AVATAR commands only for a caller whose terminal takes
// AVATAR; an ANSI caller's terminal draws them as the PC's glyphs, and a
// plain one knows the form feed alone. The sysop sees what the caller sees,
// and the caller gets the bytes as they were.
TEST_F(LocalInterpretersTest, AvatarCodesActOnlyWhereTheCallersTerminalTakesThem) {
  struct Case {
    const char* name;
    Caller caller;
    std::string in, sent;
    std::string row1;    // row 1 from column 1
    std::uint8_t attr;   // the local attribute afterwards
  } cases[] = {
      {"avatar: repeat", Caller::kAvatar, "A\x19" "BCD", "A\x19" "BCD", "A" + std::string(67, 'B') + "D", 7},
      {"ansi: repeat is text", Caller::kAnsi, "A\x19" "BCD", "A\x19" "BCD", "A\x19" "BCD", 7},
      {"plain: repeat is text", Caller::kPlain, "A\x19" "BCD", "A\x19" "BCD", "A\x19" "BCD", 7},
      {"avatar: blink", Caller::kAvatar, "\x16\x02" "x", "\x16\x02" "x", "x", 0x87},
      {"ansi: blink is text", Caller::kAnsi, "\x16\x02" "x", "\x16\x02" "x", "\x16\x02" "x", 7},
      {"avatar: clear screen", Caller::kAvatar, "ab\x0c" "c", "ab\x16\x01\x03\x0c" "c", "c ", 3},
      {"plain: clear screen", Caller::kPlain, "ab\x0c" "c", "ab\x16\x01\x03\x0c" "c", "c ", 3},
      {"ansi: form feed is text", Caller::kAnsi, "ab\x0c" "c", "ab\x0c" "c", "ab\x0c" "c", 7},
      {"ansi: colour codes still act", Caller::kAnsi, "\x16`F14:y", "\x16\x1b[1;33my", "\x16y", 14},
      // A sequence that does not act is still taken whole: its ^A is no wait
      // for Enter, its "`" no colour code.
      {"ansi: set attribute is text, whole", Caller::kAnsi, "\x16\x01\x0e" "x", "\x16\x01\x0e" "x",
       "\x16\x01\x0e" "x", 7},
      {"plain: set attribute is text, whole", Caller::kPlain, "\x16\x01`F1:x", "\x16\x01`F1:x",
       "\x16\x01`F1:x", 7},
      // The position's BS acts on both terminals.
      {"ansi: position is text, whole", Caller::kAnsi, "\x16\x08\x01\x01" "x", "\x16\x08\x01\x01" "x",
       "\x01\x01" "x", 7},
      {"ansi: repeat of ^A is text, whole", Caller::kAnsi, "\x19\x01\x01" "x", "\x19\x01\x01" "x",
       "\x19\x01\x01" "x", 7},
      {"avatar: set attribute", Caller::kAvatar, "\x16\x01\x0e" "x", "\x16\x01\x0e" "x", "x", 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(c.caller);
    keyboard.keys.clear();
    keyboard.Type("\r");  // what a wait for Enter would take
    Write(c.in);
    EXPECT_EQ(keyboard.keys.size() + KeyInput.LocalKeyQueue.size(), 1u) << "a key was read";
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(screen::RowText(1, 1, static_cast<int>(c.row1.size())), c.row1);
    EXPECT_EQ(console::TextAttr(), c.attr);
    EXPECT_TRUE(LocalAvatar.AvatarSequence.empty());
  }
  // The kit's own AVATAR output for an AVATAR caller is executed as before.
  Restart(Caller::kAvatar);
  DoorRepeatChar('-', 40);
  EXPECT_EQ(Sent(), "\x19-(");
  EXPECT_EQ(screen::RowText(1, 1, 41), std::string(40, '-') + " ");
}

TEST_F(LocalInterpretersTest, AvatarInsertAndDelete) {
  SetCaller(Caller::kAvatar);
  Write("123456789abc");
  At(10, 1);
  Write("\x16\x09XY");
  EXPECT_EQ(screen::RowText(1, 1, 14), "123456789XYabc");
  Write("\x16\x05");  // any other command ends insert mode
  EXPECT_FALSE(Terminal.AvatarInsertMode);
  At(2, 1);
  Write("\x16\x0e");
  EXPECT_EQ(screen::RowText(1, 1, 14), "13456789XYabc ");
  EXPECT_EQ(console::WhereX(), 2);
}

TEST_F(LocalInterpretersTest, AvatarAreas) {
  SetCaller(Caller::kAvatar);
  At(78, 10);
  Write("\x16\x0d\x1f#\x02\x05");
  EXPECT_EQ(screen::RowText(10, 77, 80), " ###");
  EXPECT_EQ(screen::RowText(11, 77, 80), " ###");
  EXPECT_EQ(screen::CharAt(78, 12), ' ');
  EXPECT_EQ(screen::AttrAt(80, 11), 0x1F);
  EXPECT_EQ(Terminal.RemoteAttr, 0x1F);
  EXPECT_EQ(console::WhereX(), 78);
  At(79, 10);
  Write("\x16\x0c\x9e\x01\x09");  // clear area: blink dropped, cut at column 80
  EXPECT_EQ(screen::RowText(10, 77, 80), " #  ");
  EXPECT_EQ(screen::AttrAt(80, 10), 0x1E);
  console::ClrScr();
  for (int r = 1; r <= 12; ++r) {
    At(1, r);
    Write("row" + std::to_string(r));
  }
  At(40, 20);
  Write("\x16\x0a\x01\x05\x01\x0a\x50");  // rows 5-10 up one row
  EXPECT_EQ(screen::RowText(5, 1, 4), "row6");
  EXPECT_EQ(screen::RowText(9, 1, 5), "row10");
  EXPECT_EQ(screen::RowText(10, 1, 4), "    ");
  EXPECT_EQ(screen::RowText(11, 1, 5), "row11");
  EXPECT_EQ(console::WhereX(), 40);
  EXPECT_EQ(console::WhereY(), 20);
  Write("\x16\x0b\x02\x01\x01\x03\x50");  // rows 1-3 down two rows
  EXPECT_EQ(screen::RowText(3, 1, 4), "row1");
  EXPECT_EQ(screen::RowText(1, 1, 4), "    ");
  EXPECT_EQ(screen::RowText(4, 1, 4), "row4");
  EXPECT_EQ(console::GetWindow().bottom, 25);
}

// Random junk through the whole device: no crash, no hang, the cursor stays
// on the screen and the window is whole. The macro half's waits, pauses,
// commands and codes are left out: they act as designed, not as junk.
bool ActsAsMacro(char c) { return c == 0x01 || c == 0x06 || c == 0x0B || c == 0x17 || c == 0x18; }

TEST_F(LocalInterpretersTest, JunkLeavesTheScreenSound) {
  const std::string flavours[] = {"\x1b[;0123456789ABCDHJKLMfmsu", "\x16\x19\x0c\x01\x02\x08\x0a\x0d\x0e\x03\x05"};
  for (const std::string& alphabet : flavours) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
      Restart(alphabet[0] == '\x16' ? Caller::kAvatar : Caller::kAnsi);
      std::string junk;
      for (int i = 0; i < 300; ++i) {
        char c = rng() % 3 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        junk += ActsAsMacro(c) ? ' ' : c;
      }
      Write(junk);
      EXPECT_GE(console::WhereX(), 1);
      EXPECT_LE(console::WhereX(), 80);
      EXPECT_GE(console::WhereY(), 1);
      EXPECT_LE(console::WhereY(), 25);
      EXPECT_EQ(console::GetWindow().top, 1);
      EXPECT_EQ(console::GetWindow().bottom, 25);
      if (HasFailure()) {
        ADD_FAILURE() << "round " << round;
        return;
      }
    }
  }
}

}  // namespace
