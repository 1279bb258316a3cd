// Dates in the caller's style and flag bytes as text.
#include "kit/services/date_format.h"

#include <gtest/gtest.h>

#include "kit/session/drop_files.h"

namespace {

// The input is month first, so 03-17-96 is 17 March. Styles 1 to 3 reorder the parts, style 4 uses
// the month's short name, and style 0 takes the caller's own style. An unknown number gives the
// result of style 4; style 7 with caller style 1 shows that the caller's choice is not consulted
// then. Shorter results are padded to nine characters.
TEST(DateFormatTest, StylesInvalidDatesAndTheCallersOwnStyle) {
  ExitInfo = ExitInfoImage{};
  struct Case { const char* date; int style; int callerStyle; const char* out; } cases[] = {
      {"03-17-96", 1, 0, "17-03-96 "}, {"03-17-96", 2, 0, "03-17-96 "},
      {"03-17-96", 3, 0, "96-03-17 "}, {"03-17-96", 4, 0, "17-Mar-96"},
      {"12-01-99", 4, 0, "01-Dec-99"}, {"01-31-00", 4, 0, "31-Jan-00"},
      {"13-01-96", 1, 0, "Invalid  "}, {"00-10-96", 4, 0, "Invalid  "},
      {"01-32-96", 2, 0, "Invalid  "}, {"01-00-96", 2, 0, "Invalid  "},
      {"", 4, 0, "Invalid  "},         {"xx-yy-zz", 4, 0, "Invalid  "},
      {"02-31-96", 1, 0, "31-02-96 "},  // the day is not checked against the month
      {"03-17-96", 0, 3, "96-03-17 "}, {"03-17-96", 0, 1, "17-03-96 "},
      {"03-17-96", 0, 0, "17-Mar-96"}, {"03-17-96", 0, 9, "17-Mar-96"},
      {"03-17-96", 7, 1, "17-Mar-96"}, {"03-17-96EXTRA", 2, 0, "03-17-96 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " style " + std::to_string(c.style));
    ExitInfo.User().SetDateFormat(static_cast<std::uint8_t>(c.callerStyle));
    EXPECT_EQ(FormatDate(c.date, static_cast<std::uint8_t>(c.style)).view(), c.out);
  }
}

// Bit n is character n from the left: 5 is bits 0 and 2, so the first and third characters are X.
TEST(DateFormatTest, FlagStringPutsBitZeroFirst) {
  EXPECT_EQ(FlagString(5).view(), "X-X-----");
  EXPECT_EQ(FlagString(0).view(), "--------");
  EXPECT_EQ(FlagString(255).view(), "XXXXXXXX");
  EXPECT_EQ(FlagString(0x80).view(), "-------X");
}

}  // namespace
