// A minimal door on the kit, for tests that need a real process: it starts,
// marks the start by creating READY in the start directory, then waits for
// keys until the session ends.
#include <fstream>

#include "kit/session/door_start.h"
#include "kit/session/kit_main.h"
#include "kit/session/key_input.h"

namespace {
void TestDoor() {
  DoorStart();
  std::ofstream(std::string(KitDirs.StartDir.view()) + "READY") << "ready\n";
  for (;;) DoorDelay(100);
}
}  // namespace

int main(int argc, char** argv) { return KitMain(argc, argv, TestDoor); }
