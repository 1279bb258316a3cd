// The sysop's side of a real session: the console drawn on the door's own
// terminal while the caller is on the link, the exact capture agreeing with
// what was drawn, and F1-F10 switching the status bar from the local
// keyboard in both of the key forms terminals send.
#include <gtest/gtest.h>

#include "tests/e2e/door_session.h"

namespace e2e {
namespace {

SessionOptions KitDoor(Link link) {
  SessionOptions o;
  o.binary = KitTestDoor();
  o.link = link;
  o.board = "user.name=Ann Lee\nexitinfo.statuspage=1\n";
  return o;
}

bool Ready(DoorSession& s) {
  return s.WaitFor([&] { return fs::exists(s.Node() + "/READY"); }, 8000);
}

// The drawn terminal and the capture show the same 25 rows.
void ExpectDrawnIsCapture(DoorSession& s) {
  s.Settle();
  std::optional<PcScreen> cap = s.Capture();
  ASSERT_TRUE(cap.has_value());
  s.Settle();
  EXPECT_EQ(Differences(*cap, s.Drawn(), 1, kRows), "") << cap->Text() << "---\n" << s.Drawn().Text();
}

TEST(LocalConsoleTest, StatusBarPagesFromTheSysopsFunctionKeys) {
  DoorSession s(KitDoor(Link::kTelnet));
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(Ready(s));
  ASSERT_TRUE(s.DrawnShows("Ann Lee")) << s.Drawn().Text();
  ExpectDrawnIsCapture(s);
  // The bar never reaches the caller.
  EXPECT_EQ(s.CallerBytes().find("Ann Lee"), std::string::npos);
  PcScreen page1 = s.Drawn();

  struct Case { const char* keys; int page; } cases[] = {
      {"\x1bOQ", 2}, {"\x1b[13~", 3}, {"\x1bOS", 4}, {"\x1b[15~", 5}, {"\x1b[21~", 10}, {"\x1bOP", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    s.SysopTypes(c.keys);
    std::optional<PcScreen> cap;
    ASSERT_TRUE(s.WaitFor([&] {
      s.Settle(100);
      cap = s.Capture();
      return cap && (c.page == 1 ? cap->Row(24) == page1.Row(24)
                                 : cap->Row(24) != page1.Row(24) || cap->Row(25) != page1.Row(25));
    }, 4000));
    if (c.page == 10) {
      EXPECT_EQ(cap->Row(24), std::string(80, ' '));
      EXPECT_EQ(cap->Row(25), std::string(80, ' '));
    }
    ExpectDrawnIsCapture(s);
  }
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitExit(), 0);
  // F1 was the last page shown; EXITINFO.BBS keeps it.
  EXPECT_EQ(fixture::ReadBytes(s.ExitInfoPath())[ExitInfoFields::kStatusPage], 1);
}

// A local session (baud 0) draws on the terminal as well, and the caller's
// link is not opened.
TEST(LocalConsoleTest, LocalSessionDrawsTheConsoleWithoutALink) {
  SessionOptions o = KitDoor(Link::kLocal);
  DoorSession s(o);
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(Ready(s));
  ASSERT_TRUE(s.DrawnShows("Ann Lee")) << s.Drawn().Text();
  ExpectDrawnIsCapture(s);
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitExit(), 0);
  // The last capture is written at exit.
  EXPECT_TRUE(s.ReadCapture().has_value());
}

// The sysop's terminal at 80x24 (the usual default) and at 100x30, with the
// status bar on rows 24-25: every drawn row is the capture's row in its
// place, none overwritten by another. At 80x24 the last terminal row holds
// the notice of the size needed instead of the bar's first line; at 100x30
// nothing is drawn beside or below the 80x25 screen. The caller's screen is
// the same in both.
TEST(LocalConsoleSizeTest, SmallAndLargeTerminalsShowEveryRowInItsPlace) {
  struct Size { int rows, cols; } sizes[] = {{24, 80}, {30, 100}};
  std::string callerScreens[2];
  for (int k = 0; k < 2; ++k) {
    const Size sz = sizes[k];
    SCOPED_TRACE(std::to_string(sz.cols) + "x" + std::to_string(sz.rows));
    SessionOptions o = KitDoor(Link::kTelnet);
    o.sysopRows = sz.rows;
    o.sysopCols = sz.cols;
    DoorSession s(o);
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(Ready(s));
    std::optional<PcScreen> cap;
    ASSERT_TRUE(s.WaitFor([&] {
      s.Settle(100);
      cap = s.Capture();
      return cap && cap->Shows("Ann Lee", 24, 25);  // the bar is up
    }, 8000));
    s.Settle();
    const int shown = sz.rows < kRows ? sz.rows - 1 : kRows;
    for (int y = 1; y <= sz.rows; ++y) {
      std::string row = s.DrawnRow(y);
      if (y <= shown) {
        EXPECT_EQ(row.substr(0, kCols), cap->Row(y)) << "row " << y;
        EXPECT_EQ(row.substr(kCols), std::string(static_cast<std::size_t>(sz.cols - kCols), ' ')) << "row " << y;
      } else if (sz.rows < kRows) {
        EXPECT_TRUE(row.starts_with(" This screen needs 80x25; the terminal is 80x24.")) << row;
      } else {
        EXPECT_EQ(row, std::string(static_cast<std::size_t>(sz.cols), ' ')) << "row " << y;
      }
    }
    callerScreens[k] = s.Caller().Text();
    s.Signal(SIGTERM);
    EXPECT_EQ(s.WaitExit(), 0);
  }
  EXPECT_EQ(callerScreens[0], callerScreens[1]);
}

}  // namespace
}  // namespace e2e
