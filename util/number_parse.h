// ParseDecimal: the one reader of plain decimal numbers in settings and
// configuration text.
//
// ParseDecimal(text, lo, hi) gives the value of text when text is a plain
// decimal number in [lo, hi], and std::nullopt otherwise. The rules, exactly:
//   - text is one or more of the ASCII digits '0'-'9' and nothing else: the
//     empty text, a sign ('+' or '-'), a blank anywhere (before, after or
//     between the digits), a line end, a base prefix ("0x", "$"), a decimal
//     point or a digit separator make it no number;
//   - leading zeros are allowed and count for nothing: "007" is 7, and a run
//     of zeros however long is 0, so the number of digits is never limited;
//   - the value is the exact value of the digits; one above hi or below lo,
//     however many digits it has, is no number, never wrapped or clamped;
//   - a range with lo > hi holds no number, nor one with hi below zero.
// The integer type is that of lo and hi (name it, as ParseDecimal<int>, when
// they differ). No locale, no errno, no allocation; usable in constant
// expressions.
#pragma once

#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>

template <std::integral T>
  requires(!std::same_as<T, bool>)
constexpr std::optional<T> ParseDecimal(std::string_view text, T lo, T hi) {
  if (text.empty()) return std::nullopt;
  if constexpr (std::is_signed_v<T>) {
    if (hi < 0) return std::nullopt;
  }
  const T limit = hi / 10, lastDigit = hi % 10;
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const T d = static_cast<T>(c - '0');
    // value * 10 + d > hi, without computing it; past hi it only grows.
    if (value > limit || (value == limit && d > lastDigit)) return std::nullopt;
    value = static_cast<T>(value * 10 + d);
  }
  if (value < lo) return std::nullopt;
  return value;
}
