// Fakes of the host services, for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/serial_driver.h"

namespace fakes {

// A clock that moves only when the test says so. WaitForInput and SleepMs
// advance it (by whole ticks), so that waiting loops end without real time.
class FakeClock final : public host::Clock {
 public:
  std::uint32_t ticks = 1;
  host::LocalTime now;
  unsigned ticksPerWait = 1;  // ticks one WaitForInput advances
  unsigned waits = 0;         // WaitForInput calls so far
  unsigned lastWaitMs = 0;    // the longest the last WaitForInput was to wait

  std::uint32_t Ticks() override { return ticks; }
  host::LocalTime Now() override { return now; }
  void SleepMs(unsigned ms) override { ticks += static_cast<std::uint32_t>((ms * 182 + 9999) / 10000); }
  void WaitForInput(unsigned maxMs) override {
    ++waits;
    lastWaitMs = maxMs;
    ticks += ticksPerWait;
  }
  void Advance(std::uint32_t t) { ticks += t; }
};

// A keyboard fed by the test with PC key bytes.
class FakeKeyboard final : public host::Keyboard {
 public:
  std::deque<std::uint8_t> keys;
  void Type(std::string_view s) { for (char c : s) keys.push_back(static_cast<std::uint8_t>(c)); }
  void Extended(std::uint8_t scan) { keys.push_back(0); keys.push_back(scan); }
  bool KeyWaiting() override { return !keys.empty(); }
  std::uint8_t ReadKey() override {
    if (keys.empty()) return 0;
    std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
};

// A screen that counts presents and beeps.
class RecordingScreen final : public host::Screen {
 public:
  int presents = 0, beeps = 0;
  void Present(const std::uint8_t*, int, int) override { ++presents; }
  void Beep() override { ++beeps; }
  bool Attached() const override { return false; }
};

// The fake clock, keyboard and screen and a serial driver of the caller's
// choosing, installed for the object's lifetime (fixtures, fuzz targets and
// benchmarks that run the kit without a real host).
template <class LinkFake>
struct FakeHost {
  FakeClock clock;
  FakeKeyboard keyboard;
  RecordingScreen screen;
  LinkFake link;
  host::ScopedHost<host::Clock> clockGuard{clock};
  host::ScopedHost<host::Keyboard> keyboardGuard{keyboard};
  host::ScopedHost<host::Screen> screenGuard{screen};
  host::ScopedLink linkGuard{link};
};

}  // namespace fakes
