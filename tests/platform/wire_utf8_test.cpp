// CP437 <-> UTF-8 on the serial driver's wire, without a connection: the
// UTF-8 wire both ways, and a CP437 wire on which a caller's UTF-8 comes in.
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

// What the CP437 wire's decoder gives for wire bytes fed one at a time, and
// after it what it still held at the end, given up.
struct Cp437Read {
  std::string given, held;
};
Cp437Read ReadCp437Wire(const std::string& wire) {
  host::Cp437WireDecoder d;
  Cp437Read r;
  std::uint8_t out[host::Cp437WireDecoder::kMaxOut + 1];
  for (char c : wire) {
    std::size_t n = d.Feed(static_cast<std::uint8_t>(c), out);
    EXPECT_LE(n, host::Cp437WireDecoder::kMaxOut);
    r.given.append(reinterpret_cast<const char*>(out), n);
  }
  const bool holding = d.Holding();
  std::size_t n = d.Flush(out);
  EXPECT_EQ(holding, n > 0);
  EXPECT_FALSE(d.Holding());
  r.held.assign(reinterpret_cast<const char*>(out), n);
  return r;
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

// A character begun and given up is one '?', once.
TEST(WireUtf8Test, ACharacterBegunAndGivenUpIsAQuestionMark) {
  host::WireUtf8Decoder d;
  std::uint8_t out[host::WireUtf8Decoder::kMaxOut];
  EXPECT_EQ(d.Feed(0xE2, out), 0u);
  EXPECT_EQ(d.Feed(0x94, out), 0u);
  EXPECT_TRUE(d.Holding());
  ASSERT_EQ(d.Flush(out), 1u);
  EXPECT_EQ(out[0], '?');
  EXPECT_FALSE(d.Holding());
  EXPECT_EQ(d.Flush(out), 0u);
  ASSERT_EQ(d.Feed('A', out), 1u) << "what comes next counts afresh";
  EXPECT_EQ(out[0], 'A');
}

// On a CP437 wire a caller's well-formed UTF-8 is the character it stands
// for; anything else is the CP437 a caller types.
TEST(WireUtf8Test, ACp437WireTakesWellFormedUtf8AndLeavesEveryOtherByte) {
  struct Case {
    const char* name;
    std::string wire;
    std::string given, held;
  };
  const Case cases[] = {
      {"Zoe with its diaeresis in UTF-8", "Zo\xc3\xab", "Zo\x89", ""},
      {"the same in CP437", "Zo\x89", "Zo\x89", ""},
      {"a box line, three bytes", "\xe2\x94\x80", "\xc4", ""},
      {"two characters in a row", "\xc3\xa4\xc3\xb6", "\x84\x94", ""},
      {"no-break space", "\xc2\xa0", "\xff", ""},
      {"a lead byte, then a letter: two CP437 characters", "\xc3" "a", "\xc3" "a", ""},
      {"a lead byte, then a character", "\xc3\xc3\xa4", "\xc3\x84", ""},
      {"a three-byte start cut by ESC", "\xe2\x94\x1b[A", "\xe2\x94\x1b[A", ""},
      {"two lead bytes, then a continuation", "\xe2\xe2\x94\x80", "\xe2\xc4", ""},
      {"overlong forms", "\xc0\x80\xe0\x80\x80", "\xc0\x80\xe0\x80\x80", ""},
      {"a surrogate", "\xed\xa0\x80", "\xed\xa0\x80", ""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\xf4\x90\x80\x80", ""},
      {"a continuation byte alone", "\x81\xbf", "\x81\xbf", ""},
      {"0xF5 and above begin nothing", "\xf5\x80\xff", "\xf5\x80\xff", ""},
      // Well-formed, but CP437 has no such character or only a control's glyph.
      {"the euro sign", "\xe2\x82\xac", "?", ""},
      {"an emoji", "\xf0\x9f\x98\x80", "?", ""},
      {"the smiley of 0x01", "\xe2\x98\xba", "?", ""},
      // The rest has not come: held, and given up as the bytes that came.
      {"a lead byte at the end", "A\xc3", "A", "\xc3"},
      {"two of three", "\xe2\x94", "", "\xe2\x94"},
      {"three of four", "\xf0\x9f\x98", "", "\xf0\x9f\x98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cp437Read r = ReadCp437Wire(c.wire);
    EXPECT_EQ(r.given, c.given);
    EXPECT_EQ(r.held, c.held);
  }
}

// No CP437 byte followed by ASCII is UTF-8: a CP437 caller's upper half
// comes through whole, each byte at once or with the byte after it.
TEST(WireUtf8Test, EveryUpperHalfByteOfACp437CallerStandsAsItIs) {
  for (int b = 0x80; b < 0x100; ++b) {
    SCOPED_TRACE(b);
    const std::string typed = std::string(1, static_cast<char>(b)) + "x";
    EXPECT_EQ(ReadCp437Wire(typed).given, typed);
  }
}

}  // namespace
