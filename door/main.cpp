// vok_user: the user-list door. The kit runs its start and its exit path
// around the door's entry.
#include "door/door_entry.h"
#include "kit/session/exit_handler.h"

int main(int argc, char** argv) { return KitMain(argc, argv, DoorMain); }
