// The string, number, date and hexadecimal helpers.
#include "util/text.h"

#include <algorithm>
#include <cstdint>


namespace {

// Builds, pads, trims, upper-cases and converts short text, with text results returned as a String
// by value. Padding on either side goes through CharString, which gives an empty run for a
// negative count, so the padders need no length test of their own. IsBlank decides what the
// trimmers strip, and AddBackslash and StrToLong both start from Trim. The functions share only
// constants, so they can be called in any order.
constexpr int kMaxLen = static_cast<int>(String::kCapacity);

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

String NumToStr(std::int32_t v) {
  // Ten places hold the largest value, 2147483647.
  char digits[10];
  int n = 0;
  while (v > 0) {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  if (n == 0) return "0";
  String r;
  while (n > 0) r += digits[--n];
  return r;
}

String CharString(char c, int count) {
  String r;
  for (int i = 0; i < std::min(count, kMaxLen); ++i) r += c;
  return r;
}

String PadLeftWith(std::string_view text, int width, char fill) {
  // A width above the capacity pads to the capacity, so the text stays whole
  // at the end rather than being pushed out.
  int have = static_cast<int>(std::min<std::size_t>(text.size(), kMaxLen));
  // Three characters at width 5 get two fills; five at width 3 give -2, hence none.
  String r = CharString(fill, std::min(width, kMaxLen) - have);
  r += text;
  return r;
}

String PadLeft(std::string_view text, int width) { return PadLeftWith(text, width, ' '); }

String PadRightWith(std::string_view text, int width, char fill) {
  String r(text);
  r += CharString(fill, width - static_cast<int>(r.size()));
  return r;
}

String PadRight(std::string_view text, int width) { return PadRightWith(text, width, ' '); }

char LastChar(std::string_view text) { return text.empty() ? '\0' : text.back(); }

bool IsBlank(char c) {
  // Where char is signed, byte 255 would compare as -1, so the tests need the unsigned value.
  auto b = static_cast<std::uint8_t>(c);
  return b == 0 || b == 9 || b == 32 || b == 255;
}

String TrimLeft(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && IsBlank(t[i])) ++i;
  return t.substr(i);
}

String TrimRight(std::string_view t) {
  std::size_t n = t.size();
  while (n > 0 && IsBlank(t[n - 1])) --n;
  return t.substr(0, n);
}

String Trim(std::string_view t) { return TrimLeft(TrimRight(t)); }

String AddBackslash(std::string_view dir) {
  String r = Trim(dir);
  char last = r.back();
  if (!r.empty() && last != ':' && last != '\\' && last != '/') r += '\\';
  return r;
}

String UpperStr(std::string_view t) {
  String r(t);
  for (std::size_t i = 0; i < r.size(); ++i) r.set(i, UpperChar(r[i]));
  return r;
}

std::int32_t StrToLong(std::string_view t) {
  String s = Trim(t);
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  int base = 10;
  if (s[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= s.size()) return 0;  // no digits
  // The magnitude may reach 2^31 for the most negative value; stop well
  // before std::int64_t could overflow.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    int d = HexValue(s[i]);
    // HexValue gives -1 for a non-digit and 10 to 15 for letters, which only base 16 accepts:
    // "$1F" is 31, "1F" is 0.
    if (d < 0 || d >= base) return 0;
    value = value * base + d;
    if (value > kLimit) return 0;
  }
  if (negative) value = -value;
  // The loop lets 2147483648 through for the sake of the negative case; without a minus sign it is
  // refused here.
  if (value > INT32_MAX) return 0;
  return static_cast<std::int32_t>(value);
}

String HexByte(std::uint8_t b) {
  String r;
  r += HexDigits[b >> 4];
  r += HexDigits[b & 0x0F];
  return r;
}

std::uint8_t HexToByte(std::string_view t) {
  std::uint8_t value = 0;
  for (char c : t) {
    std::size_t d = HexDigits.find(UpperChar(c));
    // The cast drops the higher digits as new ones arrive: "1A2" goes 0x01, 0x1A, 0xA2.
    if (d != std::string_view::npos) value = static_cast<std::uint8_t>(value * 16 + d);
  }
  return value;
}
