// ANSI art for the throughput benchmarks: about 1 MB of colour changes every
// few characters, shade glyphs and a cursor move now and then, and its form
// for libvterm (the CP437 glyphs as UTF-8, as a terminal would get them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace bench {

inline std::string AnsiArt(std::size_t size = std::size_t{1} << 20) {
  std::mt19937 rng(2);
  std::string s;
  while (s.size() < size) {
    s += "\x1b[" + std::to_string(rng() % 2) + ";" + std::to_string(30 + rng() % 8) + ";" +
         std::to_string(40 + rng() % 8) + "m";
    for (int i = rng() % 12; i > 0; --i) s += static_cast<char>(0xB0 + rng() % 4);
    if (rng() % 8 == 0) s += "\x1b[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(1 + rng() % 79) + "H";
    if (rng() % 10 == 0) s += "\r\n";
  }
  return s;
}

// Every byte above 0x7F as one three-byte UTF-8 glyph (U+2591).
inline std::string ForVterm(const std::string& art) {
  std::string utf8;
  utf8.reserve(art.size() * 2);
  for (char c : art) {
    auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) utf8 += c;
    else utf8 += "\xE2\x96\x91";
  }
  return utf8;
}

}  // namespace bench
