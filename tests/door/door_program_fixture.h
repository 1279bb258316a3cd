// The whole door as the board starts it, for tests: DoorMain through the
// kit's start and exit path on a fixture board, the door's display files
// beside the program, and keys typed by a script when the door waits.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "door/door_entry.h"
#include "door/user_file.h"
#include "tests/door/door_fixture.h"
#include "tests/kit/session/start_fixture.h"
#include "door/door_reset.h"

namespace door_test {

class DoorProgramTest : public startfix::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    ResetDoor();
    keyboard = ScriptKeyboard{};
    script.keyboard = &keyboard;
    script.now = clock.now;
    doors = t.root + "/doors/";
    std::filesystem::create_directories(doors);
    for (const char* ext : {".ANS", ".AVT", ".ASC"})
      std::filesystem::copy_file(std::string(DOLK_SOURCE_DIR) + "/door/art/VOK_USER" + ext,
                                 doors + "VOK_USER" + ext,
                                 std::filesystem::copy_options::overwrite_existing);
    setenv("RA", t.board.c_str(), 1);
  }
  void TearDown() override {
    ResetUserList();
    StartTest::TearDown();
  }
  // Runs the door as the program doors/vok_user; the exit code.
  int RunDoor() { return Run(DoorMain, doors + "vok_user"); }

  std::string doors;  // the door's directory, with a trailing slash
  ScriptKeyboard keyboard;
  ScriptClock script;
  host::ScopedHost<host::Clock> g3{script};
  host::ScopedHost<host::Keyboard> g4{keyboard};
};

}  // namespace door_test
