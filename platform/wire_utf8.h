// UTF-8 on the wire with CP437 inside: a byte's wire form and the streaming
// decodes back, for a wire of UTF-8 and for one of CP437.
//
// Only the upper half of CP437 is translated, so that control bytes and
// terminal sequences keep working as themselves both ways.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

constexpr std::size_t kWireUtf8MaxBytes = 3;  // most wire bytes one CP437 byte becomes

// Writes the wire bytes for CP437 byte b to out and returns how many: bytes
// below 0x80 as themselves, the upper half as the UTF-8 of the PC's glyph
// (2 or 3 bytes, never a byte 0xFF).
std::size_t EncodeWireUtf8(std::uint8_t b, std::uint8_t* out);

// Turns UTF-8 from the wire back into CP437, one wire byte at a time. ASCII
// comes through as itself. A character CP437 has none for, an overlong or
// surrogate form, one above U+10FFFF, a stray continuation byte and an
// invalid lead byte each become '?'; so does a character whose CP437 byte is
// a control byte: the PC glyphs (a smiley for 0x01) never become controls. A
// sequence cut short becomes '?' and the byte that cut it counts afresh, so
// one wire byte gives at most two bytes.
class WireUtf8Decoder {
 public:
  static constexpr std::size_t kMaxOut = 2;  // most bytes one Feed gives

  // Takes one wire byte; writes the CP437 bytes it completes to out and
  // returns how many (0 while a character is still coming).
  std::size_t Feed(std::uint8_t b, std::uint8_t* out);
  // True while a character has begun and its rest has not come.
  bool Holding() const { return need_ > 0; }
  // Gives up the character begun: '?' for it, written to out (1), or 0
  // when none has begun.
  std::size_t Flush(std::uint8_t* out);

 private:
  char32_t cp_ = 0;     // bits gathered so far
  int need_ = 0;        // continuation bytes still to come
  char32_t least_ = 0;  // smallest character this length may encode
};

// Reads a CP437 wire on which a caller's terminal may send UTF-8 all the
// same (a board that converts the door's output for a UTF-8 caller and
// passes the caller's keys through as typed): a well-formed UTF-8 sequence
// becomes the one CP437 byte of its character ('?' when CP437 has none, or
// only a control byte's glyph); every other byte stands as the CP437 byte it
// is, also a lead byte whose sequence does not go on as UTF-8 goes (├ and
// then a letter are those two characters). The bytes of a sequence begun
// are held until it is complete or broken, or until Flush gives them up.
class Cp437WireDecoder {
 public:
  static constexpr std::size_t kMaxOut = 4;  // most bytes one Feed gives: 3 held, 1 afresh

  std::size_t Feed(std::uint8_t b, std::uint8_t* out);
  bool Holding() const { return held_ > 0; }
  // Gives up the sequence begun: its bytes as they came, written to out;
  // how many (at most 3).
  std::size_t Flush(std::uint8_t* out);

 private:
  std::uint8_t bytes_[3] = {};  // the sequence so far
  std::size_t held_ = 0;        // bytes_[0 .. held_)
  std::size_t length_ = 0;      // the whole sequence's length, from its lead byte
};

}  // namespace host
