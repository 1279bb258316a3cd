// How the door writes text: its own texts with their colour codes, and the
// fields of user records, which callers wrote and which must never act.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/pstring.h"

// Writes a door text to standard output; its colour codes take effect.
void WriteText(std::string_view text);

// The bytes that show a user-record field as the text it is: a backquote is
// doubled (the colour-code collector shows "``" as one "`"), and each control
// byte (below 32, and 127) becomes ".", so no byte of it acts as a colour
// code, a macro code or a terminal sequence.
String FieldText(std::string_view field);

// Writes a user-record field; see FieldText.
void WriteField(std::string_view field);

// A signed number in decimal, without padding.
String Decimal(std::int32_t v);

// Writes n spaces at column x of row y.
void BlankAt(int x, int y, int n);
