// Shared libraries loaded while the program runs, for a service only some
// sessions need (SQLite for a board's database): a door that never needs
// one never maps it.
#pragma once

#include <initializer_list>
#include <string>

namespace host {

// Loads the first of the names that loads, with every symbol bound at once
// and none added to the program's; the library stays loaded for the life of
// the process, and error is empty. nullptr when none loads: error then
// gets the loader's message for the last name tried (empty when it gives
// none).
void* LoadSharedLibrary(std::initializer_list<const char*> names, std::string& error);

// The address of the library's symbol; nullptr when it has none.
void* SharedLibrarySymbol(void* library, const char* name);

}  // namespace host
