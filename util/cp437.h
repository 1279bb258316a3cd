// Code page 437 and Unicode: the table of all 256 bytes, the drawing and
// text encodings to UTF-8, and a streaming UTF-8 decoder back to CP437.
//
// Two forms of output: the drawing form shows every byte as the glyph the PC
// draws for it (0x01 as ☺, 0x7F as ⌂, 0x00 as a blank), for painting a screen
// of cells; the text form keeps the control bytes 0x00-0x1F and 0x7F as they
// are, for a text stream whose CR, LF, BS and ESC must still act.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The character the PC draws for byte b. 0x00 draws as a space.
char32_t Cp437ToUnicode(std::uint8_t b);

// The CP437 byte of code point cp: ASCII as itself (including the control
// codes), the PC glyphs of 0x01-0x1F and 0x7F as those bytes, anything not in
// code page 437 as '?'.
std::uint8_t UnicodeToCp437(char32_t cp);

// Appends cp as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// CP437 bytes as UTF-8, every byte as its drawn glyph.
std::string Cp437ToUtf8(std::string_view s);

// CP437 bytes as UTF-8 text: bytes below 0x20 and 0x7F pass unchanged.
std::string Cp437TextToUtf8(std::string_view s);

// Decodes UTF-8 into CP437 one byte at a time. A character not in code page
// 437, an overlong or surrogate form, a stray continuation byte or an invalid
// lead byte becomes '?'. A sequence cut short by a new lead byte becomes '?';
// one cut short by an ASCII byte is dropped, so that the ASCII byte (a CR, an
// ESC) always comes through as itself.
struct Utf8Decoder {
  char32_t cp = 0;        // code point being assembled
  char32_t minCp = 0;     // least code point the sequence may encode (overlong check)
  int remaining = 0;      // continuation bytes still expected

  // Takes the next byte; true when out holds a finished CP437 byte.
  bool Feed(std::uint8_t b, std::uint8_t& out);
  void Reset() { *this = Utf8Decoder{}; }
};

// Decodes a whole UTF-8 string into CP437.
std::string Utf8ToCp437(std::string_view s);

// True when s is well-formed UTF-8 (no overlong or surrogate form, nothing
// cut short, nothing above U+10FFFF). Plain ASCII is.
bool IsUtf8(std::string_view s);
