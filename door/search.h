// The search by name or handle, and the prompt it shares with VIEW NFO.
#pragma once

#include "util/pstring.h"

struct SearchState {
  String SearchText;  // the text typed at the prompt, at most 40 characters
};

extern SearchState Search;

void ResetSearch();

// Draws the prompt (view mode for VIEW NFO, else the search's), reads
// SearchText and returns true when it is empty.
bool PromptInput(bool viewMode);

// Lists the users whose name or handle contains SearchText.
void SearchList();
