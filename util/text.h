// String, number and hexadecimal helpers shared by the door and the kit.
//
// Every helper returns a new String (cut to 255 characters) and leaves its
// arguments alone. Text is CP437 bytes. None of them sends to the caller.
#pragma once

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
// case form in the code page; every other byte unchanged.
char UpperChar(char c);
String UpperStr(std::string_view t);

// The trimmed text as an optionally signed decimal number or "$" and hex
// digits; anything else, and a value outside 32 bits signed, gives 0.
std::int32_t StrToLong(std::string_view t);
// Two upper-case hexadecimal digits.
String HexByte(std::uint8_t b);
// The value of the hexadecimal digits in t, kept in 8 bits (so only the last
// two digits count); other characters are skipped.
std::uint8_t HexToByte(std::string_view t);
