// Code page 437 tables and the UTF-8 decoder.
#include "util/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the conversions between code page 437 and Unicode in both directions, the UTF-8 decoder
// that takes one byte at a time, and the test for well-formed UTF-8. Two forms of output are told
// apart: the drawing form turns control bytes into their glyphs, the text form keeps them as they
// are. Malformed input is where the last two differ: the decoder puts a question mark in its place
// or drops it and goes on, while IsUtf8 rejects the whole string.
std::string AllBytes(int from, int to) {
  std::string s;
  // An int counter can go past 255 and end the loop; a byte would wrap to 0 and never stop.
  for (int b = from; b <= to; ++b) s += static_cast<char>(b);
  return s;
}

TEST(Cp437, KnownGlyphs) {
  struct Case { std::uint8_t byte; char32_t cp; const char* utf8; };
  const Case cases[] = {
      {0xB3, 0x2502, "\xE2\x94\x82"},  // │
      {0xC4, 0x2500, "\xE2\x94\x80"},  // ─
      {0xDB, 0x2588, "\xE2\x96\x88"},  // █
      {0x01, 0x263A, "\xE2\x98\xBA"},  // ☺
      {0x81, 0x00FC, "\xC3\xBC"},      // ü
      {0x7F, 0x2302, "\xE2\x8C\x82"},  // ⌂
      {0xFF, 0x00A0, "\xC2\xA0"},      // no-break space
      {0x00, 0x0020, " "},             // NUL draws blank
      {'A', 'A', "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.cp);
    // The string is built with a count of 1 so that NUL is passed as a byte of text instead of
    // ending it.
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
  }
}

TEST(Cp437, EveryByteRoundTripsThroughBothForms) {
  // Drawing form: every byte but NUL (drawn as a blank) comes back as itself.
  std::string drawn = AllBytes(1, 255);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(drawn)), drawn);
  // Text form: all 256, the control bytes kept as they are.
  std::string all = AllBytes(0, 255);
  std::string text = Cp437TextToUtf8(all);
  EXPECT_EQ(text.substr(0, 0x20), all.substr(0, 0x20));
  EXPECT_EQ(Utf8ToCp437(text), all);
  // 0x7F stays a control byte in the text form, though the drawing form makes it U+2302.
  EXPECT_EQ(Cp437TextToUtf8("\r\n\x1b\x7f"), "\r\n\x1b\x7f");
  // No two bytes share a glyph.
  for (int b = 1; b < 256; ++b)
    ASSERT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
}

TEST(Utf8Decoder, FedByteByByte) {
  struct Case { const char* name; std::string in; std::string out; };
  const Case cases[] = {
      {"ascii", "Hi\r\n", "Hi\r\n"},
      {"two-byte", "\xC3\xBC", "\x81"},
      {"three-byte box", "\xE2\x94\x82\xE2\x96\x88", "\xB3\xDB"},
      {"glyph of a control byte", "\xE2\x98\xBA", "\x01"},
      {"not in the code page", "\xE2\x82\xAC", "?"},          // €
      {"four-byte", "\xF0\x9F\x98\x80x", "?x"},                // emoji
      {"stray continuation", "\x80\xBF" "a", "??a"},
      {"invalid lead bytes", "\xC0\xC1\xF5\xFF", "????"},
      {"overlong three-byte", "\xE0\x80\xAF", "?"},
      {"surrogate", "\xED\xA0\x80", "?"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "?"},
      {"cut by a lead byte", "\xE2\x94\xC3\xBC", "?\x81"},
      {"cut by ascii keeps it", "\xE2\x94\r", "\r"},
      {"cut by ESC keeps it", "\xC3\x1b[A", "\x1b[A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Decoder d;
    std::string got;
    for (char ch : c.in) {
      std::uint8_t b = 0;
      // Feed returns true when b holds a finished byte, at most one for each byte fed. After E2 94
      // the lead byte C3 yields the question mark and also starts the next character, which BC
      // completes as 0x81. An ASCII byte in the same place needs that one result for itself, so
      // the broken sequence vanishes without a mark.
      if (d.Feed(static_cast<std::uint8_t>(ch), b)) got += static_cast<char>(b);
    }
    EXPECT_EQ(got, c.out);
  }
}

}  // namespace

TEST(Utf8Check, WellFormedOnly) {
  struct Case { const char* name; std::string in; bool utf8; };
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", "Tom Marsh\t42", true},
      {"accents", "J\xC3\xBCrgen M\xC3\xBCller", true},
      {"three and four bytes", "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80", true},
      {"CP437 accents", "J\x81rgen M\x81ller", false},
      {"cut at the end", "ab\xC3", false},
      {"stray continuation", "a\x80", false},
      {"overlong", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead byte then ascii", "\xE2\x94x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole text is judged at once, so a sequence still open at the end counts as malformed.
    EXPECT_EQ(IsUtf8(c.in), c.utf8);
  }
}
