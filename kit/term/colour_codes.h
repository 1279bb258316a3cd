// Colour codes in the output: "`" and a letter, its parameters and ":" act
// on both screens (attribute, colours, position, repeat, clears) and leave no
// text; "``" is one "`"; a code that breaks off is text. The second stage of
// the output path, after the text device and before the macro codes.
#pragma once

#include "util/pstring.h"

struct ColourCodesState {
  PString<10> ColourCodeBuffer;  // the colour code being collected, from its "`"
};

extern ColourCodesState ColourCodes;

// No code being collected; for tests.
void ResetColourCodes();

// True while a colour code is being collected.
inline bool ColourCodePending() { return !ColourCodes.ColourCodeBuffer.empty(); }

// The text that replaces one output character: colour codes here, every
// other character through the macro half.
String ExpandChar(char c);

// A "`C:" piece: the cursor goes to the column that centres the text the
// piece shows (its colour codes taken out, its macro codes measured).
void CentreLine(String piece);
