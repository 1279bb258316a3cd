// Screen region save and restore: cells, cursor, colour and the bar page.
#include "kit/term/screen_save.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "kit/core/board_images.h"
#include "kit/session/kit_reset.h"
#include "kit/session/status_bar.h"
#include "kit/core/console.h"
#include "kit/term/remote_sequences.h"
#include "tests/support/screen_assert.h"
#include "util/text.h"

namespace {

using Cells = std::array<std::uint8_t, kScreenBytes>;

// The bytes of screen row y (1-based), characters and attributes.
std::string RowBytes(const Cells& c, int y) {
  return std::string(reinterpret_cast<const char*>(c.data()) + (y - 1) * kScreenCols * 2,
                     kScreenCols * 2);
}

class ScreenSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKit();  // the session's status bar stands behind the restore
  }
  // Every cell of rows from..to gets its own character and attribute.
  static void Paint(int from, int to, int salt) {
    for (int r = from - 1; r < to; ++r)
      for (int c = 0; c < kScreenCols; ++c) {
        std::uint8_t* cell = console::CellAt(c, r);
        cell[0] = static_cast<std::uint8_t>('!' + (c + r + salt) % 90);
        cell[1] = static_cast<std::uint8_t>(c * 7 + r * 3 + salt);
      }
  }
  // What a command run from the door might leave: a cleared screen written
  // over, another cursor and colour, and the bar switched.
  static void Scribble(std::uint8_t page) {
    ShowStatusBar(page);
    console::SetTextAttr(0x47);
    Terminal.RemoteAttr = 0x47;
    console::ClrScr();
    Paint(1, 25, 11);
    console::GotoXY(1, 2);
    console::Write("C:\\>dir");
  }
};

TEST_F(ScreenSaveTest, WholeScreenComesBackWithCursorColourAndBarPage) {
  StatusBar.HelpLine1 = "F1 help";
  StatusBar.HelpLine2 = "line two";
  ShowStatusBar(9);
  Paint(1, 23, 0);
  console::GotoXY(17, 12);
  console::SetTextAttr(0x1E);
  Terminal.RemoteAttr = 0x1E;
  const Cells before = Console.cells;

  ScreenSave s = SaveScreenRegion(1, 1, 80, 25);
  ASSERT_EQ(s.size(), 4008u);
  EXPECT_EQ(std::string(s.begin(), s.begin() + 8), std::string("\x01\x01\x11\x0c\x50\x19\x1e\x09"));

  Scribble(10);
  StatusBar.HelpLine1 = "F1 help, new";  // the bar is drawn afresh, not copied back
  RestoreScreenRegion(std::move(s));
  EXPECT_TRUE(s.empty());

  for (int y = 1; y <= 25; ++y) {
    SCOPED_TRACE(y);
    if (y == 24) continue;
    EXPECT_EQ(RowBytes(Console.cells, y), RowBytes(before, y));
  }
  EXPECT_EQ(screen::RowText(24), PadRight(String("F1 help, new"), 80).str());
  EXPECT_EQ(screen::AttrAt(1, 24), before[23 * 160 + 1]);
  EXPECT_EQ(console::WhereX(), 17);
  EXPECT_EQ(console::WhereY(), 12);
  EXPECT_EQ(console::TextAttr(), 0x1E);
  EXPECT_EQ(Terminal.RemoteAttr, 0x1E);
  EXPECT_EQ(ExitInfo.StatusPage(), 9);
  EXPECT_EQ(console::GetWindow().bottom, 23);
}

// With the bar off the door owns rows 24 and 25; a bar switched on in
// between must neither wipe them nor keep the cursor out of row 25.
TEST_F(ScreenSaveTest, BarOffKeepsTheBottomRowsAndTheCursorThere) {
  ShowStatusBar(10);
  Paint(1, 25, 5);
  console::GotoXY(5, 25);
  const Cells before = Console.cells;

  ScreenSave s = SaveScreenRegion(1, 1, 80, 25);
  Scribble(1);
  RestoreScreenRegion(std::move(s));

  EXPECT_TRUE(Console.cells == before);
  EXPECT_EQ(ExitInfo.StatusPage(), 10);
  EXPECT_EQ(console::GetWindow().bottom, 25);
  EXPECT_EQ(console::WhereX(), 5);
  EXPECT_EQ(console::WhereY(), 25);
}

TEST_F(ScreenSaveTest, RegionRestoresOnlyItsCellsAndLeavesTheBarAlone) {
  ShowStatusBar(10);
  Paint(1, 25, 0);
  const Cells before = Console.cells;
  console::GotoXY(30, 6);
  ScreenSave s = SaveScreenRegion(10, 5, 20, 3);
  ASSERT_EQ(s.size(), 8u + 2 * 20 * 3);
  EXPECT_EQ(s[2], 30);
  EXPECT_EQ(s[3], 6);

  Paint(1, 25, 40);
  ShowStatusBar(2);
  const Cells withBar = Console.cells;
  RestoreScreenRegion(std::move(s));

  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      const std::size_t at = static_cast<std::size_t>(((y - 1) * 80 + x - 1) * 2);
      const bool inside = x >= 10 && x < 30 && y >= 5 && y < 8;
      const Cells& want = inside ? before : withBar;
      ASSERT_EQ(Console.cells[at], want[at]) << x << "," << y;
      ASSERT_EQ(Console.cells[at + 1], want[at + 1]) << x << "," << y;
    }
  EXPECT_EQ(ExitInfo.StatusPage(), 2);  // only a whole-screen save brings a page back
  EXPECT_EQ(console::WhereX(), 30);
  EXPECT_EQ(console::WhereY(), 6);
}

TEST_F(ScreenSaveTest, RegionsPastTheEdgeAreCutAndBadSavesRestoreNothing) {
  ScreenSave edge = SaveScreenRegion(70, 24, 20, 5);
  ASSERT_EQ(edge.size(), 8u + 2 * 11 * 2);
  EXPECT_EQ(edge[4], 11);
  EXPECT_EQ(edge[5], 2);
  EXPECT_EQ(SaveScreenRegion(0, 1, 80, 25).size(), 8u);
  EXPECT_EQ(SaveScreenRegion(81, 1, 1, 1).size(), 8u);

  Paint(1, 25, 3);
  const Cells before = Console.cells;
  ScreenSave cut = SaveScreenRegion(1, 1, 80, 25);
  cut.pop_back();
  Paint(1, 25, 9);
  const Cells after = Console.cells;
  RestoreScreenRegion(std::move(cut));
  RestoreScreenRegion(ScreenSave{});
  EXPECT_TRUE(Console.cells == after);
  EXPECT_FALSE(Console.cells == before);
}

}  // namespace
