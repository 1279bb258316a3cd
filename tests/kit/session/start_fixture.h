// A fixture for start-up and exit tests: a board made with make_board in a
// temporary directory, the program started in its node directory, fakes of
// the clock and the link, and the kit's state back at load.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "kit/services/ra_config.h"
#include "kit/session/door_start.h"
#include "kit/session/drop_files.h"
#include "kit/session/exit_handler.h"
#include "kit/session/kit_main.h"
#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "kit/core/session_state.h"
#include "kit/session/status_bar.h"
#include "kit/core/console.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "kit/session/kit_reset.h"
#include "tests/support/board_fixture.h"
#include "tests/support/fake_link.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_assert.h"

namespace startfix {

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKit();
    link = fakes::FakeLink{};
    for (const std::string& d : {t.node, t.board}) {
      std::filesystem::remove_all(d);
      std::filesystem::create_directories(d);
    }
    console::Reset();
    unsetenv("RA");
    char buf[4096];
    if (oldCwd.empty()) oldCwd = getcwd(buf, sizeof buf) ? buf : "/";
    clock.now.year = 1996;
    clock.now.month = 3;
    clock.now.day = 7;
    clock.now.hour = 13;
    clock.now.minute = 45;
    clock.now.second = 10;
    // Table tests run SetUp and TearDown once per case; the first saves.
    std::streambuf* prev = std::cout.rdbuf();
    if (!saved) saved = prev;
    InstallLocalOutput();
  }
  void TearDown() override {
    std::cout.rdbuf(saved);
    unsetenv("RA");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
  }

  // Runs doorMain as the program started as argv0 from the node directory.
  int Run(void (*doorMain)(), std::string argv0 = "") {
    if (argv0.empty()) argv0 = t.root + "/doors/door";
    EXPECT_EQ(chdir(t.node.c_str()), 0);
    return RunKitProgram(argv0, doorMain);
  }
  static void StartOnly() { DoorStart(); }

  // The text of the whole local screen, rows joined by "|", trailing blanks cut.
  static std::string Screen() {
    std::string s;
    for (int y = 1; y <= kScreenRows; ++y) {
      std::string r = screen::RowText(y);
      r.erase(r.find_last_not_of(' ') + 1);
      s += r + "|";
    }
    s.erase(s.find_last_not_of('|') + 1);
    return s;
  }
  std::string Log() { return fixture::ReadBytes(t.board + "/RA.LOG"); }

  fixture::TempBoard t;
  fakes::FakeClock clock;
  fakes::FakeLink link;
  host::ScopedHost<host::Clock> g1{clock};
  host::ScopedLink g2{link};
  std::streambuf* saved = nullptr;
  std::string oldCwd;
};

}  // namespace startfix
