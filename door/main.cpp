// vok_user: the user-list door. The command line is read first; then the
// kit runs its start and its exit path around the door's entry.
#include <iostream>

#include "door/command_line.h"
#include "door/door_entry.h"
#include "kit/session/exit_handler.h"

int main(int argc, char** argv) {
  const CommandLineResult r = ReadCommandLine(argc, argv, std::cout, std::cerr);
  if (!r.run) return r.exitCode;
  return KitMain(argc, argv, DoorMain);
}
