// Shared pieces of the fuzz targets: the kit's state back at load before
// every input, fake host services that never wait in real time, standard
// output thrown away, and a scratch directory for the files a reader is fed.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "door/door_reset.h"
#include "kit/core/board_images.h"
#include "kit/core/console.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/multitasker.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/services/node_messages.h"
#include "kit/services/ra_config.h"
#include "kit/session/door_start.h"
#include "kit/session/drop_files.h"
#include "kit/session/exit_handler.h"
#include "kit/session/key_input.h"
#include "kit/session/kit_reset.h"
#include "kit/session/session_clock.h"
#include "kit/session/status_bar.h"
#include "kit/term/link.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "platform/serial_driver.h"
#include "tests/support/fakes.h"

namespace fuzz {

// Fails the run the way a sanitizer would: the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

// The caller's link: bytes from the input, carrier present until they run
// out, so that any wait for more ends as a lost carrier instead of a hang.
class FuzzLink final : public host::Link {
 public:
  std::deque<std::uint8_t> incoming;
  std::size_t sentBytes = 0;
  bool carrier = true;

  void Feed(std::string_view s) { incoming.assign(s.begin(), s.end()); carrier = true; sentBytes = 0; }
  std::uint16_t Init(std::uint16_t) override { return host::kFossilSignature; }
  void Deinit(std::uint16_t) override {}
  std::uint16_t Status(std::uint16_t) override {
    std::uint16_t s = host::link_status::kOutputEmpty;
    if (carrier) s |= host::link_status::kCarrier;
    if (!incoming.empty()) s |= host::link_status::kDataWaiting;
    return s;
  }
  void Send(std::uint16_t, const std::uint8_t*, std::size_t n) override { sentBytes += n; }
  std::uint8_t Receive(std::uint16_t) override {
    if (incoming.empty()) {
      carrier = false;
      return 0;
    }
    std::uint8_t b = incoming.front();
    incoming.pop_front();
    if (incoming.empty()) carrier = false;
    return b;
  }
  void SetDtr(std::uint16_t, bool on) override { if (!on) carrier = false; }
  void Purge(std::uint16_t) override {}
  void Break(std::uint16_t, bool) override {}
  void Flush(std::uint16_t) override {}
};

// A keyboard that answers Enter to every read: for code that waits for
// Enter between parts of a text.
class EnterKeyboard final : public host::Keyboard {
 public:
  bool KeyWaiting() override { return true; }
  std::uint8_t ReadKey() override { return '\r'; }
};

class NullBuf final : public std::streambuf {
 protected:
  int overflow(int c) override { return c == EOF ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The fakes, installed for the whole run of the target.
using Host = fakes::FakeHost<FuzzLink>;

inline Host& Fakes() {
  static Host* h = new Host;  // never destroyed: the kit may use it at exit
  return *h;
}

// A directory of this process, removed at exit; every file a target writes
// lies in it.
inline const std::string& Scratch() {
  // Never destroyed: the exit hook that removes it runs after static destructors may have.
  static const std::string* dir = [] {
    char tmpl[] = "/tmp/dolk_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    auto* d = new std::string(tmpl);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return d;
  }();
  return *dir;
}

inline std::string ScratchPath(std::string_view name) { return Scratch() + "/" + std::string(name); }

inline void WriteFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  std::ofstream(ScratchPath(name), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
inline void WriteFile(std::string_view name, std::string_view bytes) {
  WriteFile(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Every scratch file gone, so one input's files never reach the next.
inline void ClearScratch() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Scratch(), ec))
    std::filesystem::remove_all(e.path(), ec);
}

// The kit and the door as at program load (nothing of one input reaches
// the next), in kit mode, with the fakes in place, its
// directories and log in the scratch directory and standard output thrown
// away. Time is short and passes fast, so that any wait ends soon. The
// cleared CONFIG.RA image allows no ^X commands, so output never runs one.
inline void ResetForInput() {
  Host& h = Fakes();
  RestoreLocalOutput();
  static NullBuf null;
  std::cout.rdbuf(&null);
  unsetenv("RA");
  ::ResetKit();
  ::ResetDoor();
  ClearScratch();
  const String dir = (Scratch() + "/").c_str();
  KitDirs.ProgramDir = dir;
  KitDirs.LoadDir = Scratch().c_str();
  KitDirs.StartDir = dir;
  KitDirs.ExitInfoPath = dir + "EXITINFO.BBS";
  RaConfig.BbsDir = dir;
  ConfigRa.SetLogFileName(dir + "RA.LOG");
  ExitInfo.SetStatusPage(10);
  ExitInfo.SetTimeLimit(2);
  h.clock = fakes::FakeClock{};
  h.clock.ticksPerWait = 50;
  h.keyboard.keys.clear();
  h.link.Feed({});
  Session.KitActive = true;
}

// Runs f; the program's documented ends (a halt, a run-time error) are
// outcomes, not faults.
template <class F>
bool RunGuarded(F&& f) {
  try {
    f();
    return true;
  } catch (const ProgramHalt&) {
  } catch (const RunTimeErrorExit&) {
  }
  return false;
}

// The local cursor lies on the screen and inside the window.
inline void CheckCursor() {
  FUZZ_CHECK(Console.cursorX >= 1 && Console.cursorX <= kScreenCols);
  FUZZ_CHECK(Console.cursorY >= 1 && Console.cursorY <= kScreenRows);
  const ConsoleWindow w = console::GetWindow();
  FUZZ_CHECK(1 <= w.left && w.left <= w.right && w.right <= kScreenCols);
  FUZZ_CHECK(1 <= w.top && w.top <= w.bottom && w.bottom <= kScreenRows);
}

}  // namespace fuzz
