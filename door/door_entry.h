// The door's entry: start-up in its fixed order and the missing-file errors.
#pragma once

// The program's entry: ends the program itself and never returns.
[[noreturn]] void DoorMain();
