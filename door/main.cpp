// vok_user: the user-list door. The signal handlers come first, so that a
// board's SIGTERM in the first moments is not lost to the default action;
// then the command line is read, and the kit runs its start and its exit
// path around the door's entry.
#include <iostream>

#include "door/command_line.h"
#include "door/door_entry.h"
#include "kit/session/exit_handler.h"
#include "kit/session/kit_main.h"

int main(int argc, char** argv) {
  InstallKitSignals();
  const CommandLineResult r = ReadCommandLine(argc, argv, std::cout, std::cerr);
  if (!r.run) return r.exitCode;
  return KitMain(argc, argv, DoorMain);
}
