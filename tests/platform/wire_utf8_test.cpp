// CP437 <-> UTF-8 on the serial driver's wire, without a connection.
#include "platform/wire_utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "util/cp437.h"

namespace {

// What the decoder makes of wire bytes fed one at a time.
std::string Decode(const std::string& wire) {
  host::WireUtf8Decoder d;
  std::string got;
  for (char c : wire) {
    std::uint8_t out[host::WireUtf8Decoder::kMaxOut + 1];
    std::size_t n = d.Feed(static_cast<std::uint8_t>(c), out);
    EXPECT_LE(n, host::WireUtf8Decoder::kMaxOut);
    got.append(reinterpret_cast<const char*>(out), n);
  }
  return got;
}

TEST(WireUtf8Test, EveryByteGoesOutAsItsGlyphAndComesBackAsItself) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::uint8_t out[host::kWireUtf8MaxBytes];
    std::size_t n = host::EncodeWireUtf8(static_cast<std::uint8_t>(b), out);
    std::string wire(reinterpret_cast<const char*>(out), n);
    std::string byte(1, static_cast<char>(b));
    // The text form: controls and ASCII as themselves, the upper half as glyphs.
    EXPECT_EQ(wire, Cp437TextToUtf8(byte));
    EXPECT_EQ(wire.find('\xff'), std::string::npos);
    EXPECT_EQ(Decode(wire), byte);
  }
}

TEST(WireUtf8Test, WhatCp437CannotTakeBecomesAQuestionMark) {
  struct Case {
    const char* name;
    std::string wire;
    std::string cp437;
  };
  const Case cases[] = {
      {"the glyph of a control byte", "\xe2\x98\xba", "?"},  // the smiley of 0x01
      {"the glyph of 0x7F", "\xe2\x8c\x82", "?"},
      {"a C1 control", "\xc2\x85", "?"},
      {"a surrogate", "\xed\xa0\x80", "?"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "?"},
      {"cut short by a new character", "\xc3\xe2\x94\x82", "?\xb3"},
      {"cut short by ASCII, which still counts", "\xf0\x9f\x98\x1b[", "?\x1b["},
      {"a lead byte at the end waits", "A\xe2", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.wire), c.cp437);
  }
}

}  // namespace
