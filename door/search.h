// The search by name or handle and the prompt it shares with VIEW NFO. The
// search walks the user base by names (WalkUserSource): only a user who
// matches is read whole, into slot 1, and drawn.
#pragma once

#include <string_view>

#include "util/pstring.h"

struct SearchState {
  String SearchText;  // the text typed at the prompt, at most 40 characters
};

extern SearchState Search;

void ResetSearch();

// Draws the prompt (view mode for VIEW NFO, else the search's), reads
// SearchText with the line editor and returns true when it is empty.
bool PromptInput(bool viewMode);

// True when text occurs in field as consecutive characters, both folded
// with UpperChar.
bool MatchText(std::string_view text, std::string_view field);

// The same for a text already folded with UpperChar: the field's bytes are
// folded by table as they are compared, in place.
bool MatchFolded(std::string_view folded, std::string_view field);

// The longest run of a folded search text that a base's own bytes hold
// wherever a name holds the text: printable ASCII but "?", which a
// character CP437 lacks may become. The search's walk gives it to the
// readers (NameTest::holds).
std::string_view AsciiRunOf(std::string_view folded);

// Lists the users whose name (or handle, when UseHandles says so) contains
// SearchText, eleven to a screen.
void SearchList();

// "[NOT FOUND]" blinking on row 21.
void ShowNotFound();
