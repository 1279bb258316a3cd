// What the search benchmarks share: a live door session on fakes with the
// text device sending an ANSI caller's bytes to a link that discards them,
// the time of one of its screens, and the time of a child program (grep,
// sqlite3) run on the same file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/discard_link.h"
#include "door/config.h"
#include "door/door_reset.h"
#include "door/search.h"
#include "door/user_file.h"
#include "door/user_info.h"
#include "kit/core/console.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/session/kit_reset.h"
#include "kit/session/session_clock.h"
#include "kit/term/link.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "platform/serial_driver.h"
#include "tests/support/fakes.h"

namespace bench {

namespace fs = std::filesystem;

// Seconds from fork to exit of grep -c TEXT FILE, its output discarded.
inline double GrepSeconds(const std::string& text, const fs::path& file) {
  return ChildSeconds({"grep", "-c", text, file.string()});
}

// A live door session on fakes, ready for the door's screens, on the user
// base at location (VOK_USER.CFG's line 1: a directory holding USERS.BBS,
// or another board's base).
struct DoorRig : fakes::FakeHost<DiscardLink> {
  double openSeconds = 0;  // OpenUserFile: the base counted (and learnt)

  explicit DoorRig(const fs::path& location) {
    ResetKit();
    ResetDoor();
    ExitInfo.SetStatusPage(10);
    ExitInfo.SetTimeLimit(1000);
    ExitInfo.User().SetSecurity(10);
    Session.KitActive = true;
    Session.LocalMode = false;
    Terminal.AnsiMode = true;
    SetPort(0);
    DoorConfig.BbsPath = location.c_str();
    DoorConfig.PrivateLevel = 100;
    DoorConfig.ListColour = 7;
    InstallDoorDevice();
    const double t0 = Now();
    OpenUserFile();
    openSeconds = Now() - t0;
  }
  ~DoorRig() {
    CloseUserFile();
    RestoreLocalOutput();
    Session.KitActive = false;
  }

  // Runs one of the door's screens; the clock's idle minutes are forgotten
  // first, so that no run meets the inactivity limit.
  double Time(const std::function<void()>& screenCall) {
    RestartInactivity();
    const double t0 = Now();
    try {
      screenCall();
    } catch (const ProgramHalt&) {
      std::fprintf(stderr, "bench: the door stopped\n");
      std::exit(1);
    }
    return Now() - t0;
  }
};

}  // namespace bench
