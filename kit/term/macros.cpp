// The macro half of the output expansion.
#include "kit/term/macros.h"

#include <string_view>

String ExpandMacroChar(char c) { return String(std::string_view(&c, 1)); }

String MacroMeasureText(char, char) { return String(); }
