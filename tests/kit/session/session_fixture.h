// A fixture for the live session: every piece of kit state back to its load
// value, the host's clock, keyboard and link faked, standard output captured
// and a scratch directory for the board's files and the log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "kit/services/ra_config.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "kit/core/session_state.h"
#include "kit/session/status_bar.h"
#include "kit/core/console.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "kit/session/kit_reset.h"
#include "tests/support/fake_link.h"
#include "tests/support/fakes.h"
#include "kit/core/multitasker.h"
#include "kit/core/wait.h"

namespace session_test {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKit();
    ResetMultitasker();
    ResetWait();
    char tmpl[] = "/tmp/dolk_sessXXXXXX";
    dir = mkdtemp(tmpl);
    RaConfig.BbsDir = (dir + "/").c_str();
    ConfigRa.SetLogFileName((dir + "/ra.log").c_str());
    ExitInfo.SetStatusPage(10);
    clock.now = host::LocalTime{1996, 3, 17, 0, 12, 0, 0, 0};
    Session.KitActive = true;
    Session.LocalMode = true;
    saved = std::cout.rdbuf(out.rdbuf());
  }
  void TearDown() override {
    std::cout.rdbuf(saved);
    std::filesystem::remove_all(dir);
  }
  // A session with a caller on COM1.
  void Remote() {
    Session.LocalMode = false;
    SetPort(0);
  }
  std::string Output() {
    std::string s = out.str();
    out.str("");
    return s;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  bool FileExists(const std::string& name) { return std::filesystem::exists(dir + "/" + name); }

  std::string dir;
  std::ostringstream out;
  std::streambuf* saved = nullptr;
  fakes::FakeClock clock;
  fakes::FakeKeyboard keyboard;
  fakes::FakeLink link;
  host::ScopedHost<host::Clock> g1{clock};
  host::ScopedHost<host::Keyboard> g2{keyboard};
  host::ScopedLink g3{link};
};

}  // namespace session_test
