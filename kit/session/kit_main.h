// The program's one way in and out: KitInit at program load, then the door
// inside the exit path, and however it ends (a halt with an exit code, a
// run-time error, a signal) ExitHandler exactly once, which hands the board
// back its drop file, its line and its node files.
#pragma once

#include <string_view>

// At program load: the session's answers to the output layer's callbacks,
// ProgramDir from the path the program was started as,
// LoadDir and StartDir from the current directory, the clock and session
// back to their load state. A path longer than 255 characters ends the
// program with a message.
void KitInit(std::string_view argv0);

// KitMain without its process-wide set-up (local output, signals, the
// terminal): kit initialisation from argv0, doorMain, ExitHandler. Returns
// the exit code. Tests run doors through it.
int RunKitProgram(std::string_view argv0, void (*doorMain)());

// The program's main: kit initialisation (directories from argv[0] and the
// current directory, local output, signals), doorMain inside the exit path,
// ExitHandler once. Returns the exit code.
int KitMain(int argc, char** argv, void (*doorMain)());
