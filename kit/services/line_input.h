// Line input: one edited line read from the caller or the sysop in a
// fixed-width field at the cursor.
//
// The field shows the text and a fill character where the text does not
// reach. Cursor keys that leave the field come back as small codes, so a
// caller can build forms of several fields. Everything shown goes through
// standard output, so both screens see it.
#pragma once

#include <bitset>
#include <cstdint>

#include "util/pstring.h"

// Codes InputLine returns besides a key's own character code.
namespace line_input {
constexpr std::uint8_t kOtherExtended = 0;  // any other extended key
constexpr std::uint8_t kUp = 1;
constexpr std::uint8_t kDown = 2;
constexpr std::uint8_t kShiftTab = 3;
constexpr std::uint8_t kLeftOut = 4;   // Left at the field's first column
constexpr std::uint8_t kRightOut = 5;  // Right at the end of the text
constexpr std::uint8_t kFilled = 6;    // a typed character filled the last column
}  // namespace line_input

// Edits Text in a field of MaxLen columns starting at the cursor. Allowed
// holds the bytes that may be typed (the backquote never may: it would start
// a colour code); input ends with the first code in Terminators, which is
// returned. Text is never longer than MaxLen on return.
std::uint8_t InputLine(String& Text, std::uint8_t MaxLen, std::bitset<256> Allowed,
                       std::bitset<256> Terminators, char Fill);
