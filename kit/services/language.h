// Language texts: every text the kit shows in the board's words, fetched by
// number from the caller's compiled language file, with a built-in English
// default when the file has no text for that number.
//
// A compiled language file starts with a word N, then N words giving the
// start of each text in base 255 (stored word minus its high byte); each text
// is a colour byte and its characters, up to the start of the next text (the
// last one runs to the end of the file).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "util/pstring.h"
#include "util/small_records.h"

struct LanguageState {
  LanguageRecord CurrentLanguage;                // the LANGUAGE.RA record in use
  std::uint16_t TextCount = 0;                   // texts in the open file; 0 while none is open
  host::FileHandle File = host::kNoFile;         // the open language file
  PString<80> DefaultRalName = "ENGLISH.RAL";    // the last fallback's language file
};

extern LanguageState Language;

// Closes an open language file and puts the state back to program load.
void ResetLanguage();

// True when LANGUAGE.RA (in StartDir, else BbsDir) has a record n whose
// language file opens; CurrentLanguage then holds that record.
bool FindLanguage(std::uint8_t n);

// Picks the caller's language (falling back to language 1, then to
// DefaultRalName) and keeps its file open until CloseLanguage. A change of
// the caller's language number goes back to the board through ExitInfo.
// False when no language file opens at all: the warning has been shown and
// the built-in texts stand in; the caller logs kNoLanguageWarning.
bool LoadLanguage();

inline constexpr std::string_view kNoLanguageWarning =
    "WARNING: Unable to open any .RAL file. Some text may be suppressed!";

// Closes the language file if one is open; TextCount becomes 0.
void CloseLanguage();

// Text n (possibly empty); it may carry a colour code "`A<attr>:", so it is
// meant to be written through standard output. A text the file cannot give
// whole (a read error, an offset outside the file) reads as empty.
String LangText(std::uint16_t n);

// The built-in default of text n, or the empty string.
String DefaultLangText(std::uint16_t n);

// The name of the language in use; "Default" when none was found.
String CurrentLanguageName();
