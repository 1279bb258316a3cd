// The clock's date and time texts, and FastWrite into the console's cells.
#include "kit/core/date_time.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/core/console.h"
#include "kit/core/runtime.h"
#include "tests/support/fakes.h"
#include "tests/support/program_end.h"
#include "tests/support/screen_assert.h"

namespace {

// Checks the clock's date and time texts against a fake clock, and FastWrite against the console's
// cells. The clock tests set fields of clock.now and read the text back, with the fake installed
// by a scoped guard. The FastWrite tests start from a reset console with a known attribute and
// cursor, so what differs afterwards was done by the write.
class ClockTextTest : public ::testing::Test {
 protected:
  fakes::FakeClock clock;
  host::ScopedHost<host::Clock> guard{clock};
};

TEST_F(ClockTextTest, TimeStringOptionsAreIndependent) {
  clock.now.hour = 9;
  clock.now.minute = 5;
  clock.now.second = 7;
  clock.now.hundredths = 3;
  struct Case { bool seconds, hundredths; const char* want; } cases[] = {
      {false, false, "09:05"}, {true, false, "09:05:07"},
      {false, true, "09:05.03"}, {true, true, "09:05:07.03"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeString(c.seconds, c.hundredths), c.want);
  EXPECT_EQ(TimeString(), "09:05");
  clock.now.hour = 23;
  clock.now.minute = 59;
  EXPECT_EQ(TimeString(), "23:59");
}

TEST_F(ClockTextTest, DateStringIsMonthDayTwoDigitYear) {
  struct Case { int year, month, day; const char* want; } cases[] = {
      {1996, 3, 7, "03-07-96"}, {2005, 12, 31, "12-31-05"}, {2000, 1, 1, "01-01-00"},
  };
  for (const auto& c : cases) {
    clock.now.year = c.year;
    clock.now.month = c.month;
    clock.now.day = c.day;
    EXPECT_EQ(DateString(), c.want);
  }
}

class FastWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Reset();
    console::SetTextAttr(0x1E);
    console::GotoXY(3, 4);
    // Cleared last, so that a set flag afterwards comes from the FastWrite under test.
    Console.dirty = false;
  }
};

TEST_F(FastWriteTest, WritesCellsInTheAttributeWithoutMovingTheCursor) {
  // FastWrite counts from 0 and the screen helpers from 1, so (2, 23) is column 3 of row 24.
  FastWrite(2, 23, "Hi");
  EXPECT_EQ(screen::RowText(24, 1, 5), "  Hi ");
  EXPECT_EQ(screen::AttrAt(3, 24), 0x1E);
  EXPECT_EQ(screen::AttrAt(4, 24), 0x1E);
  EXPECT_EQ(screen::AttrAt(5, 24), 0x07);
  EXPECT_EQ(console::WhereX(), 3);
  EXPECT_EQ(console::WhereY(), 4);
  EXPECT_TRUE(Console.dirty);
}

TEST_F(FastWriteTest, CutsAtColumn80AndNeverWraps) {
  // Start 75 is column 76, which leaves five cells: ABCDE fits and FGH is dropped.
  FastWrite(75, 23, "ABCDEFGH");
  EXPECT_EQ(screen::RowText(24, 75, 80), " ABCDE");
  EXPECT_EQ(screen::RowText(25, 1, 3), "   ");

  FastWrite(0, 24, std::string(100, 'x'));
  EXPECT_EQ(screen::RowText(25), std::string(80, 'x'));
  EXPECT_EQ(screen::AttrAt(80, 25), 0x1E);
  // The x row filled the last cell of the screen; blanks still in row 24 show that nothing
  // scrolled up.
  EXPECT_EQ(screen::RowText(24, 1, 75), std::string(75, ' '));
}

TEST_F(FastWriteTest, RowAbove24IsRunTimeError255) {
  ASSERT_RUN_ERROR(FastWrite(0, 25, "x"), 255);
  // The row is checked even when there is no text to write.
  EXPECT_THROW(FastWrite(10, 200, ""), RunTimeErrorExit);
  EXPECT_FALSE(Console.dirty);
}

}  // namespace
