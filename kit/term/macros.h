// The macro half of the output expansion: the board's ^F and ^K codes and
// the control characters that act instead of being shown.
//
// For now every character stands for itself and no code yields text.
#pragma once

#include "util/pstring.h"

// The text that replaces one output character the colour codes did not take.
// Anything it sends to the caller goes through SendToCaller or standard
// output (text_device.h), so that it stays in order with the text around it.
String ExpandMacroChar(char c);

// The text a macro code (prefix ^F or ^K, then its letter) yields, for
// measuring a centred line only: a code that acts yields "" and does not act.
String MacroMeasureText(char prefix, char letter);
