// The macro half of the output expansion: the board's ^F and ^K codes and
// the control characters that act instead of being shown.
//
// The rules live in macro_codes.cpp.
#pragma once

#include "util/pstring.h"

// The text that replaces one output character the colour codes did not take.
// Anything it sends to the caller goes through SendToCaller or standard
// output (text_device.h), so that it stays in order with the text around it.
String ExpandMacroChar(char c);

// The text a macro code (prefix ^F or ^K, then its letter) yields, for
// measuring a centred line only: a code that acts yields "" and does not act.
String MacroMeasureText(char prefix, char letter);

// True when ExpandMacroChar(c) would return c itself and do nothing else (no
// code pending or collecting, c not a control character it acts on): the
// text device then skips the call, the one cost on every output byte.
bool MacroPassesThrough(char c);
