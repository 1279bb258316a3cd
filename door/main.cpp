// vok_user: the user-list door. The signal handlers come first, before any
// other initialisation of the program (the earliest constructor), so that a
// board's SIGTERM in the first moments is not lost to the default action;
// then the command line is read, and the kit runs its start and its exit
// path around the door's entry.
#include <iostream>

#include "door/command_line.h"
#include "door/door_entry.h"
#include "kit/session/exit_handler.h"
#include "kit/session/kit_main.h"

namespace {
// A signal that comes from here on is a flag the first clock step takes.
__attribute__((constructor(101))) void InstallSignalsFirst() { InstallKitSignals(); }
}  // namespace

int main(int argc, char** argv) {
  const CommandLineResult r = ReadCommandLine(argc, argv, std::cout, std::cerr);
  if (!r.run) return r.exitCode;
  return KitMain(argc, argv, DoorMain);
}
