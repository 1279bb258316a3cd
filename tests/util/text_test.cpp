// The string, number, date and hexadecimal helpers, and FastWrite.
#include "util/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "kit/session/runtime.h"
#include "kit/term/console.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_assert.h"

namespace {

using namespace std::string_literals;

TEST(TextTest, NumToStrGivesDigitsAndZeroForNonPositive) {
  struct Case { std::int32_t v; const char* want; } cases[] = {
      {0, "0"}, {-1, "0"}, {INT32_MIN, "0"}, {7, "7"}, {10, "10"}, {1092, "1092"},
      {INT32_MAX, "2147483647"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumToStr(c.v), c.want) << c.v;
}

TEST(TextTest, PaddingFillsToWidthAndNeverCuts) {
  struct Case { const char* name; String got; std::string want; } cases[] = {
      {"date digit", PadLeftWith("7", 2, '0'), "07"},
      {"too long stays", PadLeftWith("123", 2, '0'), "123"},
      {"exact width", PadLeft("abc", 3), "abc"},
      {"left spaces", PadLeft("ab", 5), "   ab"},
      {"right spaces", PadRight("ab", 5), "ab   "},
      {"right fill", PadRightWith("ab", 4, '.'), "ab.."},
      {"negative width", PadRight("ab", -4), "ab"},
      {"empty text", PadLeftWith("", 3, '*'), "***"},
      {"count zero", CharString('x', 0), ""},
      {"count negative", CharString('x', -3), ""},
      {"count", CharString('\xC4', 3), "\xC4\xC4\xC4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got.str(), c.want);
  }
  // A width above the capacity gives a full-length string, the text at the
  // end (left) or the start (right).
  String left = PadLeft("ab", 300);
  EXPECT_EQ(left.size(), 255u);
  EXPECT_EQ(left.substr(253), "ab");
  EXPECT_EQ(PadRight("ab", 300).size(), 255u);
  EXPECT_EQ(CharString('x', 1000).size(), 255u);
}

TEST(TextTest, TrimsRemoveTheFourBlankBytes) {
  const std::string blanks = "\0\t \xFF"s;
  for (char c : blanks) EXPECT_TRUE(IsBlank(c)) << int(c);
  for (char c : "\r\n\x1A\xFE_a"s) EXPECT_FALSE(IsBlank(c)) << int(c);

  const std::string text = blanks + "a b" + blanks;
  EXPECT_EQ(TrimLeft(text).str(), "a b" + blanks);
  EXPECT_EQ(TrimRight(text).str(), blanks + "a b");
  EXPECT_EQ(Trim(text), "a b");

  for (char c : blanks) {
    std::string only(255, c);
    EXPECT_TRUE(TrimLeft(only).empty()) << int(c);
    EXPECT_TRUE(TrimRight(only).empty()) << int(c);
  }
  EXPECT_EQ(LastChar("abc"), 'c');
  EXPECT_EQ(LastChar(""), '\0');
}

TEST(TextTest, AddBackslashTrimsAndEndsInOneSeparator) {
  struct Case { const char* dir; const char* want; } cases[] = {
      {"", ""},
      {"   ", ""},
      {"C:", "C:"},
      {"C:\\RA", "C:\\RA\\"},
      {"C:\\RA\\", "C:\\RA\\"},
      {"  C:\\DOORS  ", "C:\\DOORS\\"},
      {"\tC:\\X\\ ", "C:\\X\\"},
      {"/srv/bbs/", "/srv/bbs/"},
      {" /srv/bbs ", "/srv/bbs\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddBackslash(c.dir), c.want) << '"' << c.dir << '"';
}

TEST(TextTest, UpperCharMapsLettersAndTheEightAccentedOnes) {
  struct Case { unsigned char from, to; } cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'m', 'M'},
      {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
      {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
      // Unchanged: upper case, digits, neighbours of a-z, accented letters
      // outside the table, and the upper-case forms themselves.
      {'A', 'A'}, {'Z', 'Z'}, {'5', '5'}, {'`', '`'}, {'{', '{'}, {0, 0},
      {0xA0, 0xA0}, {0x83, 0x83}, {0x85, 0x85}, {0x9A, 0x9A}, {0xA5, 0xA5}, {0xFF, 0xFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned char>(UpperChar(static_cast<char>(c.from))), c.to)
        << std::hex << int(c.from);
  }
  EXPECT_EQ(UpperStr("m\x81ller \xA4o 42"), "M\x9ALLER \xA5O 42");
}

TEST(TextTest, StrToLongTakesTrimmedDecimalOrDollarHex) {
  struct Case { std::string text; std::int32_t want; } cases[] = {
      {"12", 12}, {" 12 ", 12}, {"\t12\xFF", 12}, {"007", 7}, {"+12", 12}, {"-12", -12},
      {"$1F", 31}, {"$1f", 31}, {"-$1F", -31}, {"$7FFFFFFF", INT32_MAX},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
      // Not numbers, or out of range: 0.
      {"12a", 0}, {"a12", 0}, {"1 2", 0}, {"", 0}, {"   ", 0}, {"-", 0}, {"+", 0},
      {"$", 0}, {"$G", 0}, {"1F", 0}, {"$-1", 0}, {"--1", 0},
      {"2147483648", 0}, {"-2147483649", 0}, {"$80000000", 0},
      {"99999999999999999999999", 0}, {std::string(255, '9'), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToLong(c.text), c.want) << '"' << c.text << '"';
}

TEST(TextTest, HexConversions) {
  struct Byte { std::uint8_t b; const char* want; } bytes[] = {
      {0x00, "00"}, {0x0A, "0A"}, {0x1A, "1A"}, {0xF0, "F0"}, {0xFF, "FF"},
  };
  for (const auto& c : bytes) EXPECT_EQ(HexByte(c.b), c.want) << int(c.b);

  struct Text { const char* text; std::uint8_t want; } texts[] = {
      {"1A", 26}, {"1a", 26}, {"123", 35}, {"", 0}, {"xyz", 0}, {"$FF", 255},
      {"1 A", 26}, {"FFF", 255}, {"G7", 7},
  };
  for (const auto& c : texts) EXPECT_EQ(HexToByte(c.text), c.want) << '"' << c.text << '"';
}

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
    Console.dirty = false;
  }
};

TEST_F(FastWriteTest, WritesCellsInTheAttributeWithoutMovingTheCursor) {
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
  FastWrite(75, 23, "ABCDEFGH");
  EXPECT_EQ(screen::RowText(24, 75, 80), " ABCDE");
  EXPECT_EQ(screen::RowText(25, 1, 3), "   ");

  FastWrite(0, 24, std::string(100, 'x'));
  EXPECT_EQ(screen::RowText(25), std::string(80, 'x'));
  EXPECT_EQ(screen::AttrAt(80, 25), 0x1E);
  EXPECT_EQ(screen::RowText(24, 1, 75), std::string(75, ' '));
}

TEST_F(FastWriteTest, RowAbove24IsRunTimeError255) {
  try {
    FastWrite(0, 25, "x");
    FAIL() << "no run-time error";
  } catch (const RunTimeErrorExit& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_THROW(FastWrite(10, 200, ""), RunTimeErrorExit);
  EXPECT_FALSE(Console.dirty);
}

}  // namespace
