// A fixture for the output path: fake host services, the kit in kit mode on
// port 0 with the door text device as standard output, and a program
// directory of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "kit/services/ra_config.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/core/kit_dirs.h"
#include "kit/session/session_clock.h"
#include "kit/core/session_state.h"
#include "kit/core/console.h"
#include "kit/term/link.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "kit/term/macro_codes.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "kit/session/kit_reset.h"
#include "tests/support/fake_link.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_assert.h"

namespace testing_output {

enum class Caller { kPlain, kAnsi, kAvatar };

class OutputTest : public ::testing::Test {
 protected:
  // The kit's own log (a lost carrier, say) goes into the program directory;
  // the directory lives as long as the test, however often SetUp runs.
  OutputTest() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dolk_output_XXXXXX").string();
    if (mkdtemp(tmpl.data())) programDir = tmpl + "/";
    else ADD_FAILURE() << "mkdtemp";
  }
  ~OutputTest() override {
    std::error_code ec;
    if (!programDir.empty()) std::filesystem::remove_all(programDir, ec);
  }
  void SetUp() override {
    ResetKit();
    KitDirs.ProgramDir = programDir.c_str();
    ExitInfo.SetStatusPage(10);
    Session.KitActive = true;
    SetPort(0);
    link.sent.clear();
    InstallDoorDevice();
  }
  void TearDown() override { RestoreLocalOutput(); }

  // The next case of a table: everything as at the test's start, then the
  // caller's terminal.
  void Restart(Caller c) {
    SetUp();
    SetCaller(c);
  }

  void SetCaller(Caller c) {
    Terminal.AnsiMode = c == Caller::kAnsi;
    Terminal.AvatarMode = c == Caller::kAvatar;
  }
  // Writes to standard output as the door does.
  static void Write(std::string_view s) { std::cout.write(s.data(), static_cast<std::streamsize>(s.size())); }
  // Bytes sent to the caller since the last call.
  std::string Sent() { return link.TakeSent(); }
  // Puts the local cursor at (x, y) without sending anything.
  static void At(int x, int y) { console::GotoXY(x, y); }

  fakes::FakeClock clock;
  fakes::FakeKeyboard keyboard;
  fakes::FakeLink link;
  fakes::RecordingScreen screenFake;
  host::ScopedHost<host::Clock> g1{clock};
  host::ScopedHost<host::Keyboard> g2{keyboard};
  host::ScopedHost<host::Screen> g3{screenFake};
  host::ScopedLink g4{link};
  std::string programDir;  // ends in "/"
};

}  // namespace testing_output
