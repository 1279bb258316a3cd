// The string, number, date and hexadecimal helpers.
#include "util/text.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// One byte against one character of the ASCII text: a letter in either case.
bool FoldedIs(char b, char upper) {
  return b == upper || (upper >= 'A' && upper <= 'Z' && b == static_cast<char>(upper + ('a' - 'A')));
}

bool FoldedAt(std::string_view t, std::size_t at, std::string_view ascii) {
  for (std::size_t k = 0; k < ascii.size(); ++k)
    if (!FoldedIs(t[at + k], ascii[k])) return false;
  return true;
}

// The byte a character is compared with once the letters' case bit is set
// on both sides, and that bit (0 for a character that is no letter).
char CaseBit(char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? 0x20 : 0); }
char Lower(char c) { return static_cast<char>(c | CaseBit(c)); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DOLK_FIND_AVX2 1
// Thirty-two places a step, where the processor has AVX2; at stops where
// fewer than thirty-two places are left (or at the place found).
__attribute__((target("avx2"))) bool FindAvx2(std::string_view t, std::string_view ascii, std::size_t& at) {
  const std::size_t n = ascii.size();
  const __m256i first = _mm256_set1_epi8(Lower(ascii.front())), last = _mm256_set1_epi8(Lower(ascii.back()));
  const __m256i firstBit = _mm256_set1_epi8(CaseBit(ascii.front())), lastBit = _mm256_set1_epi8(CaseBit(ascii.back()));
  const char* const p = t.data();
  for (; at + 32 + n - 1 <= t.size(); at += 32) {
    const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at)), firstBit);
    const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + n - 1)), lastBit);
    auto mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
      if (FoldedAt(t, at + bit, ascii)) {
        at += bit;
        return true;
      }
      mask &= mask - 1;
    }
  }
  return false;
}
#endif

}  // namespace

std::size_t FindAsciiFolded(std::string_view t, std::string_view ascii, std::size_t from) {
  const std::size_t n = ascii.size();
  if (n == 0 || from > t.size() || n > t.size() - from) return std::string_view::npos;
  std::size_t at = from;
  // The widest steps the processor takes first, the narrower ones on what
  // is left at the end of the text.
#if defined(DOLK_FIND_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && FindAvx2(t, ascii, at)) return at;
#endif
#if defined(__SSE2__)
  // Sixteen places at a time: the first and the last character of the text
  // at each (a letter's case bit set on both sides), then the whole text at
  // the places both hold.
  const __m128i first = _mm_set1_epi8(Lower(ascii.front())), last = _mm_set1_epi8(Lower(ascii.back()));
  const __m128i firstBit = _mm_set1_epi8(CaseBit(ascii.front())), lastBit = _mm_set1_epi8(CaseBit(ascii.back()));
  const char* const p = t.data();
  for (; at + 16 + n - 1 <= t.size(); at += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), firstBit);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + n - 1)), lastBit);
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
      if (FoldedAt(t, at + bit, ascii)) return at + bit;
      mask &= mask - 1;
    }
  }
#endif
  for (; at + n <= t.size(); ++at)
    if (FoldedAt(t, at, ascii)) return at;
  return std::string_view::npos;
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
