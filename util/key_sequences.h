// What terminals send for the PC's extended keys: one table of sequences for
// every decoder of keys, the caller's and the sysop's.
//
// A decoder that has read ESC feeds the bytes after it to a KeySequence, one
// at a time. The sequence says when it is complete (a PC key, or a sequence
// that names no PC key and is dropped whole) and when a byte cannot belong to
// it. How long a decoder waits for the next byte, and what an unfinished or
// broken sequence becomes, is the decoder's own affair.
//
// The sequences: ESC [ and ESC O (SS3) with the cursor keys, Home and End;
// ESC [ n ~ for the editing keys and F1-F12 (11-15, 17-21, 23, 24); SS3 P-S
// and ESC [ 1 ; m P-S for F1-F4; the Linux console's ESC [ [ A-E for F1-F5;
// ESC [ Z for Shift-Tab; the older ESC [ K, V, U, @ for End, PgUp, PgDn,
// Ins; rxvt's SS3 a-d (Ctrl) and ESC [ n ^ (Ctrl). xterm's modifier
// parameter m (1 + Shift 1, Alt 2, Ctrl 4, Meta 8), as in ESC [ 1 ; 5 C or
// ESC [ 3 ; 3 ~, gives the PC's Alt form of the key, else its Ctrl form,
// else its Shift form (the plain key for the cursor and editing keys, whose
// Shift forms the PC does not tell apart).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class KeyMatch : std::uint8_t {
  kMore,    // the byte belongs to the sequence, which goes on
  kKey,     // complete: the PC key's scan code is in key
  kNoKey,   // complete, but no PC key: the sequence is dropped whole
  kBroken,  // the byte cannot belong to the sequence; it is not kept in it
};

struct KeySequence {
  static constexpr std::size_t kMaxBytes = 16;  // kept of one sequence; no key sends more

  std::array<char, kMaxBytes> bytes{};  // after ESC, from the "[" or "O"
  std::uint8_t size = 0;
  bool overflow = false;  // more bytes came than are kept: the sequence names no key
  std::uint8_t key = 0;   // the scan code once Feed returned kKey

  // Takes the next byte after ESC. The first byte must be "[" or "O".
  KeyMatch Feed(std::uint8_t b);
  // The bytes fed so far (at most kMaxBytes of them).
  std::string_view Bytes() const { return std::string_view(bytes.data(), size); }
  bool Started() const { return size > 0; }
  void Reset() { *this = KeySequence{}; }
};

// The PC key of one complete sequence after ESC ("[A", "[1;5C", "OP"), or 0.
std::uint8_t KeyOfSequence(std::string_view afterEsc);
