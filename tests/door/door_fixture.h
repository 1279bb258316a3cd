// A fixture for the door: kit state back to its load value, a local session
// with the door text device on standard output, a faked clock and keyboard,
// and a scratch directory that is both the program's directory and the
// board's (VOK_USER.CFG, USERS.BBS, the log).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "door/browse.h"
#include "door/credits.h"
#include "door/list_screen.h"
#include "door/press_enter.h"
#include "door/config.h"
#include "door/door_entry.h"
#include "door/search.h"
#include "door/user_file.h"
#include "kit/services/ra_config.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/kit_files.h"
#include "kit/core/runtime.h"
#include "kit/session/session_clock.h"
#include "kit/core/session_state.h"
#include "kit/session/status_bar.h"
#include "kit/core/console.h"
#include "kit/term/link.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "door/door_reset.h"
#include "kit/session/kit_reset.h"
#include "tests/support/fake_link.h"
#include "tests/support/fakes.h"
#include "tests/support/program_end.h"
#include "tests/support/screen_assert.h"
#include "kit/core/multitasker.h"
#include "kit/core/wait.h"

namespace door_test {

// Thrown by the keyboard when a test has run out of keys: the door would
// wait for the caller from here on.
struct OutOfKeys {};

// A keyboard fed with PC key bytes; long after its keys are gone it ends
// the test's run.
class ScriptKeyboard final : public host::Keyboard {
 public:
  std::deque<std::uint8_t> keys;
  // Run in order whenever the keys are used up and the door waits (output
  // polls the keys too, but never waits); a check may type the next keys.
  std::deque<std::function<void()>> checks;
  int idlePolls = 0;
  void Type(std::string_view s) { for (char c : s) keys.push_back(static_cast<std::uint8_t>(c)); }
  // Keys written with "<" for the left and ">" for the right cursor key.
  void Keys(std::string_view s) {
    for (char c : s) {
      if (c == '<') Left();
      else if (c == '>') Right();
      else keys.push_back(static_cast<std::uint8_t>(c));
    }
  }
  void Extended(std::uint8_t scan) { keys.push_back(0); keys.push_back(scan); }
  void Left() { Extended(scan::kLeft); }
  void Right() { Extended(scan::kRight); }
  // Runs the next check when the door waits with no keys left.
  void Waiting() {
    // Keys the kit has polled into its queues are not used up yet either.
    if (!keys.empty() || checks.empty() || !KeyInput.LocalKeyQueue.empty() ||
        !KeyInput.RemoteKeyQueue.empty())
      return;
    auto check = std::move(checks.front());
    checks.pop_front();
    check();
  }
  bool KeyWaiting() override {
    if (!keys.empty()) return true;
    if (++idlePolls > 20000) throw OutOfKeys{};
    return false;
  }
  std::uint8_t ReadKey() override {
    std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
};

// The fake clock, which also tells the keyboard when the door waits.
class ScriptClock final : public host::Clock {
 public:
  std::uint32_t ticks = 1;
  host::LocalTime now;
  ScriptKeyboard* keyboard = nullptr;
  std::vector<unsigned> waitMs;  // the longest each WaitForInput was to wait
  bool toDeadline = false;       // a wait lasts as long as it may (else one tick)
  // Time in milliseconds rather than ticks: a wait lasts exactly as long as
  // it may (a wait without a limit, one tick), and the part of the tick under
  // way counts, as on the real clock.
  bool fine = false;
  double part = 0;  // of the tick under way, 0 to 1
  std::uint32_t Ticks() override { return ticks; }
  host::LocalTime Now() override { return now; }
  double TickTime() override { return ticks + part; }
  unsigned MsUntilTick(std::uint32_t tick) override {
    if (!fine) return host::Clock::MsUntilTick(tick);
    if (tick <= ticks) return 0;
    return static_cast<unsigned>(std::ceil((tick - TickTime()) * 1000.0 / kTicksPerSecond));
  }
  void SleepMs(unsigned ms) override {
    if (fine) Pass(ms);
    else ticks += static_cast<std::uint32_t>((ms * 182 + 9999) / 10000);
    if (keyboard) keyboard->Waiting();
  }
  void WaitForInput(unsigned maxMs) override {
    waitMs.push_back(maxMs);
    if (fine) Pass(maxMs == host::kWaitForever ? kTickMs : maxMs);
    else ticks += toDeadline && maxMs != host::kWaitForever ? (maxMs + kTickMs - 1) / kTickMs : 1;
    if (keyboard) keyboard->Waiting();
  }

 private:
  void Pass(unsigned ms) {
    const double t = part + ms * kTicksPerSecond / 1000.0;
    ticks += static_cast<std::uint32_t>(t);
    part = t - std::floor(t);
  }
};

struct TestUser {
  std::string name, handle, location;
  std::int32_t uploads = 0, downloads = 0;
};

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.keyboard = &keyboard;
    ResetKit();
    ResetMultitasker();
    ResetWait();
    // A plain terminal cannot move the cursor up: the door's screens are
    // drawn for callers with ANSI (or AVATAR).
    Terminal.AnsiMode = true;
    ResetDoor();
    char tmpl[] = "/tmp/vok_doorXXXXXX";
    dir = mkdtemp(tmpl);
    KitDirs.ProgramDir = (dir + "/").c_str();
    ConfigRa.SetLogFileName((dir + "/ra.log").c_str());
    ExitInfo.SetStatusPage(10);
    ExitInfo.SetTimeLimit(60);
    clock.now = host::LocalTime{1996, 3, 17, 0, 12, 0, 0, 0};
    Session.KitActive = true;
    Session.LocalMode = true;
    InstallDoorDevice();
  }
  void TearDown() override {
    RestoreLocalOutput();
    ResetUserList();
    std::filesystem::remove_all(dir);
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  static UserRecord Record(const TestUser& t) {
    UserRecord r;
    r.View().SetName(t.name);
    r.View().SetHandle(t.handle);
    r.View().SetLocation(t.location);
    r.View().SetUploads(t.uploads);
    r.View().SetDownloads(t.downloads);
    return r;
  }
  // USERS.BBS from the users in order, plus extra bytes at its end.
  void WriteUsers(const std::vector<TestUser>& users, const std::string& tail = "") {
    std::string bytes;
    for (const TestUser& t : users) {
      UserRecord r = Record(t);
      bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    }
    WriteFile("USERS.BBS", bytes + tail);
  }
  // n users named "User 1" to "User n", from "Town 1" ...
  static std::vector<TestUser> Numbered(int n) {
    std::vector<TestUser> v;
    for (int i = 1; i <= n; ++i)
      v.push_back({"User " + std::to_string(i), "Hnd" + std::to_string(i), "Town " + std::to_string(i), i, 2 * i});
    return v;
  }
  // A configuration file with the door's six lines.
  void WriteConfig(const std::string& level = "100", const std::string& handles = "N",
                   const std::string& style = "0") {
    WriteFile("VOK_USER.CFG", dir + "\r\n" + level + "\r\n" + handles + "\r\n7\r\n<hidden>\r\n" + style + "\r\n");
  }

  // The door's start without the kit's: configuration, user file and the
  // first page as DoorMain draws them.
  void ShowFirstPage() {
    ReadConfig();
    OpenUserFile();
    if (UserList.PageCount == 0) UserList.PageCount = 1;
    UserList.CurrentPage = 1;
    ReloadPage();
  }

  // Runs f; the exit code it halts with, or -1 when it returns.
  static int ExitCode(const std::function<void()>& f) { return program_end::HaltCode(f).value_or(-1); }
  // Runs the browse loop until EXIT (or the keys run out: -2).
  int Browse() {
    return ExitCode([] {
      try {
        BrowseLoop();
      } catch (const OutOfKeys&) {
        throw ProgramHalt{-2};
      }
    });
  }

  std::string dir;
  ScriptKeyboard keyboard;
  ScriptClock clock;
  fakes::FakeLink link;
  host::ScopedHost<host::Clock> g1{clock};
  host::ScopedHost<host::Keyboard> g2{keyboard};
  host::ScopedLink g3{link};
};

}  // namespace door_test
