// String, number and hexadecimal helpers shared by the door and the kit.
//
// Every helper returns a new String (cut to 255 characters) and leaves its
// arguments alone. Text is CP437 bytes. None of them sends to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/pstring.h"

// The hexadecimal digits, in value order.
inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

// Decimal digits of v, no sign and no padding; 0 and every negative give "0".
String NumToStr(std::int32_t v);
// count copies of c; a count of 0 or less gives the empty string.
String CharString(char c, int count);
// Puts fill in front of text until it is width long; a longer text is never cut.
String PadLeftWith(std::string_view text, int width, char fill);
String PadLeft(std::string_view text, int width);
// Adds fill after text until it is width long; a longer text is never cut.
String PadRightWith(std::string_view text, int width, char fill);
String PadRight(std::string_view text, int width);

// The last character; byte 0 for the empty text.
char LastChar(std::string_view text);
// True for the blank bytes 0, 9, 32 and 255.
bool IsBlank(char c);
String TrimLeft(std::string_view t);
String TrimRight(std::string_view t);
String Trim(std::string_view t);
// Trim of the name plus a trailing "\" unless it is empty or already ends in
// ":", "\" or "/" (host directories use "/").
String AddBackslash(std::string_view dir);

// Upper case in CP437: a-z and the eight accented letters that have an upper
// case form in the code page; every other byte unchanged. A table look-up,
// as a search folds every character of every name it passes.
namespace text_detail {
inline constexpr std::array<char, 256> kUpper = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
  constexpr std::uint8_t kPairs[][2] = {
      {0x81, 0x9A},  // u diaeresis
      {0x82, 0x90},  // e acute
      {0x84, 0x8E},  // a diaeresis
      {0x86, 0x8F},  // a ring
      {0x87, 0x80},  // c cedilla
      {0x91, 0x92},  // ae ligature
      {0x94, 0x99},  // o diaeresis
      {0xA4, 0xA5},  // n tilde
  };
  for (const auto& p : kPairs) t[p[0]] = static_cast<char>(p[1]);
  return t;
}();
}  // namespace text_detail
inline char UpperChar(char c) { return text_detail::kUpper[static_cast<std::uint8_t>(c)]; }
String UpperStr(std::string_view t);
// UpperStr(t) == upper, without making the string.
inline bool UpperEquals(std::string_view t, std::string_view upper) {
  if (t.size() != upper.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (UpperChar(t[i]) != upper[i]) return false;
  return true;
}

// The first place at or after from where t holds the text ascii (printable
// ASCII, its letters in upper case), each letter in either case; npos when
// none, and for an empty ascii. Made to pass over a whole file: 32 or 16
// bytes a step where the processor has vectors of them (AVX2, SSE2).
std::size_t FindAsciiFolded(std::string_view t, std::string_view ascii, std::size_t from = 0);

// The trimmed text as an optionally signed decimal number or "$" and hex
// digits; anything else, and a value outside 32 bits signed, gives 0.
std::int32_t StrToLong(std::string_view t);
// Two upper-case hexadecimal digits.
String HexByte(std::uint8_t b);
// The value of the hexadecimal digits in t, kept in 8 bits (so only the last
// two digits count); other characters are skipped.
std::uint8_t HexToByte(std::string_view t);
