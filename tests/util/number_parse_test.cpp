// The decimal number reader of settings and configuration text.
#include "util/number_parse.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

TEST(ParseDecimal, ReadsOnlyPlainDigitsWithinTheRange) {
  struct Case {
    const char* text;
    int lo, hi;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"0", 0, 10, 0},
      {"7", 0, 10, 7},
      {"10", 0, 10, 10},           // hi itself is in the range
      {"11", 0, 10, std::nullopt},
      {"5", 5, 5, 5},              // a range of one
      {"4", 5, 9, std::nullopt},   // below lo
      {"007", 0, 10, 7},           // leading zeros count for nothing
      {"000000000000000000000000000042", 0, 100, 42},
      {"00000000000000000000000000000", 1, 9, std::nullopt},  // zero, below lo
      {"", 0, 10, std::nullopt},
      {"+1", 0, 10, std::nullopt},
      {"-1", -5, 10, std::nullopt},
      {"-0", 0, 10, std::nullopt},
      {" 1", 0, 10, std::nullopt},
      {"1 ", 0, 10, std::nullopt},
      {"1 2", 0, 100, std::nullopt},
      {"1\n", 0, 10, std::nullopt},
      {"0x1", 0, 100, std::nullopt},
      {"$1", 0, 100, std::nullopt},
      {"1.0", 0, 100, std::nullopt},
      {"1,000", 0, 5000, std::nullopt},
      {"1e3", 0, 5000, std::nullopt},
      {"\xd9\xa3", 0, 100, std::nullopt},  // a digit of another script
      {"5", 9, 1, std::nullopt},           // lo above hi
      {"0", -3, -1, std::nullopt},         // hi below zero
      {"2147483647", 0, INT_MAX, INT_MAX},
      {"2147483648", 0, INT_MAX, std::nullopt},
      {"99999999999999999999999999", 0, INT_MAX, std::nullopt},  // never wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" in [" + std::to_string(c.lo) + ", " +
                 std::to_string(c.hi) + "]");
    EXPECT_EQ(ParseDecimal(c.text, c.lo, c.hi), c.want);
  }
}

TEST(ParseDecimal, EveryTypeReadsUpToItsOwnLargestValue) {
  EXPECT_EQ(ParseDecimal<std::uint8_t>("255", 0, 255), 255);
  EXPECT_EQ(ParseDecimal<std::uint8_t>("256", 0, 255), std::nullopt);
  EXPECT_EQ(ParseDecimal<std::int64_t>("9223372036854775807", 0, INT64_MAX), INT64_MAX);
  EXPECT_EQ(ParseDecimal<std::int64_t>("9223372036854775808", 0, INT64_MAX), std::nullopt);
  EXPECT_EQ(ParseDecimal<std::uint64_t>("18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
  EXPECT_EQ(ParseDecimal<std::uint64_t>("18446744073709551616", 0, UINT64_MAX), std::nullopt);
  // Past a small hi the digits stop counting at once, whatever their type.
  EXPECT_EQ(ParseDecimal<std::uint64_t>("18446744073709551616", 0, 9), std::nullopt);
  static_assert(ParseDecimal<long>("12", 0, 99) == 12L);
}

}  // namespace
