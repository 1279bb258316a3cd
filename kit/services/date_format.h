// Dates in the caller's style and flag bytes as text.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/pstring.h"

// date is MM-DD-YY (cut to 8 characters); style 0 is the caller's own
// DateFormat, and a style outside 1-4 is 4 (DD-Mmm-YY).
String FormatDate(std::string_view date, std::uint8_t style);

// Eight characters, bit 0 first: "X" for a set bit, "-" for a clear one.
PString<8> FlagString(std::uint8_t flags);
