// The local console's operations on the cell buffer.
#include "kit/core/console.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"
#include "tests/support/screen_assert.h"

namespace {

// Checks the console's colour, window, cursor, output and line-editing calls against the global
// cell buffer. Each test acts through console:: functions and then reads back cells, attributes or
// cursor. That state outlives a test, so SetUp resets it first, while the recording screen stands
// in as host and counts beeps. Positions count from 1.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { console::Reset(); }
  fakes::RecordingScreen scr;
  host::ScopedHost<host::Screen> guard{scr};
};

TEST_F(ConsoleTest, TextColorKeepsBackgroundAndSetsBlinkAbove15) {
  // Colours above 15 keep their low four bits and set bit 0x80: 30 over 0x07 gives 0x0E plus 0x80,
  // 0x8E. A colour up to 15 clears that bit again, as 0x8E to 0x03 shows.
  struct Case { std::uint8_t before; int c; std::uint8_t after; } cases[] = {
      {0x07, 14, 0x0E}, {0x1F, 4, 0x14}, {0x07, 16 + 14, 0x8E}, {0x8E, 3, 0x03}, {0x70, 31, 0xFF},
  };
  for (const auto& k : cases) {
    console::SetTextAttr(k.before);
    console::TextColor(k.c);
    EXPECT_EQ(console::TextAttr(), k.after) << int(k.before) << " " << k.c;
  }
  console::SetTextAttr(0x8F);
  // Only the background bits change, so blink survives. LowVideo and HighVideo then toggle just
  // the 0x08 intensity bit.
  console::TextBackground(1);
  EXPECT_EQ(console::TextAttr(), 0x9F);
  console::LowVideo();
  EXPECT_EQ(console::TextAttr(), 0x97);
  console::HighVideo();
  EXPECT_EQ(console::TextAttr(), 0x9F);
}

TEST_F(ConsoleTest, WindowRejectsInvalidBoundsAndGotoIsRelative) {
  console::Window(10, 5, 20, 8);
  console::Window(30, 1, 20, 25);  // right < left: ignored
  console::Window(1, 1, 81, 25);   // off the screen: ignored
  EXPECT_EQ(console::GetWindow().left, 10);
  // Window column 2 is screen column 10 + 2 - 1 = 11, and row 3 is 5 + 3 - 1 = 7.
  console::GotoXY(2, 3);
  EXPECT_EQ(Console.cursorX, 11);
  EXPECT_EQ(Console.cursorY, 7);
  console::GotoXY(12, 1);  // outside the window: ignored
  EXPECT_EQ(console::WhereX(), 2);
  EXPECT_EQ(console::WhereY(), 3);
}

TEST_F(ConsoleTest, WritingWrapsAndScrollsInsideTheWindow) {
  console::Window(1, 1, 80, 3);
  console::GotoXY(79, 1);
  console::Write("ab");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 2);
  // The x lands on row 2, the first line feed reaches row 3, and the second scrolls, lifting x to
  // row 1.
  console::Write("x\r\n\nlast");
  EXPECT_EQ(screen::RowText(3, 1, 4), "last");  // scrolled up one row
  EXPECT_EQ(screen::RowText(1, 1, 1), "x");
  EXPECT_EQ(screen::CharAt(80, 1), ' ');
  EXPECT_EQ(screen::RowText(4, 1, 1), " ");  // rows below the window untouched
}

TEST_F(ConsoleTest, ControlCharactersAct) {
  console::GotoXY(1, 1);
  console::Write("\b");  // at the left edge: stays
  EXPECT_EQ(console::WhereX(), 1);
  // Backspace moves without erasing: from column 4 back to 2, where Z replaces b. The carriage
  // return then lets Q replace a, and c remains.
  console::Write("abc\b\bZ\rQ\x07");
  EXPECT_EQ(screen::RowText(1, 1, 3), "QZc");
  EXPECT_EQ(console::WhereX(), 2);
  EXPECT_EQ(scr.beeps, 1);
}

TEST_F(ConsoleTest, ClearsAndLineOperationsUseTheAttribute) {
  console::Write("row1\r\nrow2\r\nrow3");
  console::SetTextAttr(0x1F);
  console::GotoXY(3, 2);
  console::ClrEol();
  EXPECT_EQ(screen::RowText(2, 1, 4), "ro  ");
  EXPECT_EQ(screen::AttrAt(80, 2), 0x1F);
  EXPECT_EQ(console::WhereX(), 3);
  // The insertion at the cursor's row pushes "ro" and "row3" down one row; DelLine at the same row
  // brings them back.
  console::InsLine();
  EXPECT_EQ(screen::RowText(3, 1, 2), "ro");
  EXPECT_EQ(screen::RowText(4, 1, 4), "row3");
  console::DelLine();
  EXPECT_EQ(screen::RowText(2, 1, 2), "ro");
  EXPECT_EQ(screen::RowText(3, 1, 4), "row3");
  console::Window(1, 1, 80, 2);
  console::ClrScr();
  EXPECT_EQ(screen::RowText(1, 1, 4), "    ");
  EXPECT_EQ(screen::RowText(3, 1, 4), "row3");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
}

}  // namespace
