// Language texts: every text the kit shows in the board's words, fetched by
// number, with a built-in English default when no language file has it.
#pragma once

#include <cstdint>

#include "util/pstring.h"

// Text n (possibly empty); it may carry a colour code, so it is meant to be
// written through standard output.
String LangText(std::uint16_t n);

// The built-in default of text n, or the empty string.
String DefaultLangText(std::uint16_t n);

// The name of the language in use, as the status bar shows it.
String CurrentLanguageName();
