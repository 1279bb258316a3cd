// The search.
#include "door/search.h"

SearchState Search;

void ResetSearch() { Search = SearchState{}; }

bool PromptInput(bool) { return Search.SearchText.empty(); }

void SearchList() {}
