// Little-endian numbers and length-prefixed strings at byte offsets of a
// record image: the only way the system reads or writes a binary record.
//
// A string field of capacity Cap is a length byte and Cap bytes of room. A
// length byte above Cap reads as Cap; a longer value is cut on writing, and
// the room past the written length is left as it was. Nothing outside the
// field is ever touched.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "util/pstring.h"

namespace image {

inline std::uint8_t GetU8(const std::uint8_t* base, std::size_t off) { return base[off]; }

inline std::uint16_t GetU16(const std::uint8_t* base, std::size_t off) {
  return static_cast<std::uint16_t>(base[off] | base[off + 1] << 8);
}

inline std::int16_t GetI16(const std::uint8_t* base, std::size_t off) {
  return static_cast<std::int16_t>(GetU16(base, off));
}

inline std::uint32_t GetU32(const std::uint8_t* base, std::size_t off) {
  return static_cast<std::uint32_t>(GetU16(base, off)) |
         static_cast<std::uint32_t>(GetU16(base, off + 2)) << 16;
}

inline std::int32_t GetI32(const std::uint8_t* base, std::size_t off) {
  return static_cast<std::int32_t>(GetU32(base, off));
}

inline void SetU8(std::uint8_t* base, std::size_t off, std::uint8_t v) { base[off] = v; }

inline void SetU16(std::uint8_t* base, std::size_t off, std::uint16_t v) {
  base[off] = static_cast<std::uint8_t>(v);
  base[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void SetI16(std::uint8_t* base, std::size_t off, std::int16_t v) {
  SetU16(base, off, static_cast<std::uint16_t>(v));
}

inline void SetU32(std::uint8_t* base, std::size_t off, std::uint32_t v) {
  SetU16(base, off, static_cast<std::uint16_t>(v));
  SetU16(base, off + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void SetI32(std::uint8_t* base, std::size_t off, std::int32_t v) {
  SetU32(base, off, static_cast<std::uint32_t>(v));
}

// The string field of capacity Cap at off.
template <std::size_t Cap>
PString<Cap> GetStr(const std::uint8_t* base, std::size_t off) {
  std::size_t n = std::min<std::size_t>(base[off], Cap);
  return PString<Cap>(std::string_view(reinterpret_cast<const char*>(base + off + 1), n));
}

// Stores s, cut to Cap characters, in the string field of capacity Cap at off.
template <std::size_t Cap>
void SetStr(std::uint8_t* base, std::size_t off, std::string_view s) {
  std::size_t n = std::min(s.size(), Cap);
  base[off] = static_cast<std::uint8_t>(n);
  if (n > 0) std::memcpy(base + off + 1, s.data(), n);
}

}  // namespace image
