// The door's entry: start-up in its fixed order and the missing-file errors.
#pragma once

#include <string_view>

// True when the file can be opened for reading (it is closed again).
bool FileExists(std::string_view name);

// The program's entry: ends the program itself and never returns.
[[noreturn]] void DoorMain();
