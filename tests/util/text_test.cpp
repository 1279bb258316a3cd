// The string, number and hexadecimal helpers.
#include "util/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using namespace std::string_literals;

// Zero and every negative value share the text "0", so the sign is lost. INT32_MIN is tried
// because negating it would overflow an int32_t.
TEST(TextTest, NumToStrGivesDigitsAndZeroForNonPositive) {
  struct Case { std::int32_t v; const char* want; } cases[] = {
      {0, "0"}, {-1, "0"}, {INT32_MIN, "0"}, {7, "7"}, {10, "10"}, {1092, "1092"},
      {INT32_MAX, "2147483647"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumToStr(c.v), c.want) << c.v;
}

TEST(TextTest, PaddingFillsToWidthAndNeverCuts) {
  // The width is the total length wanted, not the number of fill characters: "7" to width 2 gains
  // one zero and gives "07". A text already at or past the width comes back whole, which also
  // covers negative widths.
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
  // A String holds at most 255 characters, so the width of 300 is held to that. The two letters
  // then take the last places, 253 and 254, after 253 spaces.
  EXPECT_EQ(left.size(), 255u);
  EXPECT_EQ(left.substr(253), "ab");
  EXPECT_EQ(PadRight("ab", 300).size(), 255u);
  EXPECT_EQ(CharString('x', 1000).size(), 255u);
}

TEST(TextTest, TrimsRemoveTheFourBlankBytes) {
  // The s suffix keeps the leading NUL in the string. Built from a plain literal it would end
  // there and be empty, and the loops over it would pass without checking anything.
  const std::string blanks = "\0\t \xFF"s;
  for (char c : blanks) EXPECT_TRUE(IsBlank(c)) << int(c);
  // Line ends are not blanks, so the trims leave a trailing CR or LF in place.
  for (char c : "\r\n\x1A\xFE_a"s) EXPECT_FALSE(IsBlank(c)) << int(c);

  const std::string text = blanks + "a b" + blanks;
  EXPECT_EQ(TrimLeft(text).str(), "a b" + blanks);
  EXPECT_EQ(TrimRight(text).str(), blanks + "a b");
  EXPECT_EQ(Trim(text), "a b");

  for (char c : blanks) {
    // A string of nothing but blanks at the full 255 characters makes each trim run to its far
    // end, where it must stop with an empty result.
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
  // An empty or all-blank directory stays empty, since a lone backslash would name the root; "C:"
  // is likewise left without one. A closing slash already counts as a separator, so "/srv/bbs/"
  // gains nothing.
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
    // The cast back to unsigned char is needed where char is signed: 0x9A would otherwise compare
    // as a negative number.
    EXPECT_EQ(static_cast<unsigned char>(UpperChar(static_cast<char>(c.from))), c.to)
        << std::hex << int(c.from);
  }
  // A \x escape takes in every hex digit that follows it. These literals work because the next
  // letter is none; before a letter from a to f the literal would have to be split.
  EXPECT_EQ(UpperStr("m\x81ller \xA4o 42"), "M\x9ALLER \xA5O 42");
  EXPECT_TRUE(UpperEquals("m\x81ller", "M\x9ALLER"));
  EXPECT_FALSE(UpperEquals("m\x81ller", "m\x81ller"));  // the second is taken as upper case already
  // A match of the shorter text's whole length is not enough; the lengths must agree too.
  EXPECT_FALSE(UpperEquals("m\x81lle", "M\x9ALLER"));
}

// The places found are the first ones, wherever they lie against the
// steps of 32 and 16 bytes (and in the tail they leave), and only letters
// fold: "@" is no "`", "[" no "{".
TEST(TextTest, FindAsciiFoldedFindsTheFirstPlaceLettersInEitherCase) {
  // Doubled, this text holds "Zeb" at 37 and at 40 + 37 = 77. The search from 38 must pass over
  // the first and give 77, a place counted from the start of the text and not from the starting
  // point.
  const std::string long40 = std::string(37, 'x') + "Zeb";  // the text straddles a step's end
  const std::size_t npos = std::string_view::npos;
  struct Case {
    std::string t, ascii;
    std::size_t from, want;
  } cases[] = {
      {"zebra", "ZEB", 0, 0},
      {"a Zebra", "ZEB", 0, 2},
      {long40, "ZEB", 0, 37},
      {long40 + long40, "ZEB", 38, 77},
      {std::string(100, 'z') + "zeB", "ZEB", 0, 100},
      {std::string(15, '.') + "zebra" + std::string(15, '.'), "ZEBRA", 0, 15},
      {"zebrazebra", "ZEBRA", 1, 5},
      {"O'Brien", "O'B", 0, 0},
      {std::string(20, ' ') + "`x{y" + std::string(20, ' '), "@X", 0, npos},
      {std::string(20, ' ') + "`x{y" + std::string(20, ' '), "[Y", 0, npos},
      {std::string(20, ' ') + "@x[y" + std::string(20, ' '), "[Y", 0, 22},
      {std::string(30, 'q') + "ZEBR", "ZEBRA", 0, npos},
      {"Member 000123 Surname\n", "ZEBRA", 0, npos},
      {"M\x81ller, m\x9aller", "LLER", 0, 2},
      {"one", "ONE", 3, npos},
      {"one", "", 0, npos},
      {"", "A", 0, npos},
      {"ab", "ABC", 0, npos},
      {"AB", "ab", 0, npos},  // the text is taken as upper case already
      {std::string(31, '-') + "zEbRa" + std::string(40, '-'), "ZEBRA", 0, 31},
      {std::string(60, '-') + "zebra" + std::string(20, '-'), "ZEBRA", 0, 60},
      {std::string(75, '-') + "zebra", "ZEBRA", 0, 75},
      {std::string(64, '-') + "zebr" + std::string(64, '-') + "ZEBRA", "ZEBRA", 0, 132},
  };
  // "@" and "`" differ only in the bit that separates the cases of a letter, so folding that bit
  // in every byte would wrongly find "@X" in "`x". An empty search text gives npos, unlike
  // std::string::find.
  for (const Case& c : cases) EXPECT_EQ(FindAsciiFolded(c.t, c.ascii, c.from), c.want) << '"' << c.t << "\" " << c.ascii;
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
  // A sign goes before the dollar, so "-$1F" is -31 but "$-1" is 0. Hex does not wrap into
  // negatives: "$80000000" is out of range. A result of 0 alone does not tell a bad text from a
  // real zero.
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
  // Unlike StrToLong, this skips characters that are not hex digits, so "1 A" gives 26 and "G7"
  // gives 7. Only the low byte is kept: "123" is 0x123, of which 0x23 = 35 remains.
  for (const auto& c : texts) EXPECT_EQ(HexToByte(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
