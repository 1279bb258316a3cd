// A clock counted in milliseconds and a link whose bytes arrive at given
// times: a caller's bytes that come late, or not in time, for the waits on
// the byte after ESC and after NUL and on a terminal's answer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host.h"
#include "platform/serial_driver.h"

namespace session_test {

class MsClock final : public host::Clock {
 public:
  std::uint64_t ms = 0;
  // The most one wait lets pass: a wait that ends at the next arrival at the
  // latest is modelled as steps of this many milliseconds.
  unsigned waitStepMs = ~0u;
  unsigned waits = 0, longestWaitMs = 0;  // the waits asked for, the longest
  std::uint32_t Ticks() override { return static_cast<std::uint32_t>(1 + ms * 182 / 10000); }
  host::LocalTime Now() override { return {}; }
  void SleepMs(unsigned n) override { ms += n; }
  void WaitForInput(unsigned n) override {
    ++waits;
    longestWaitMs = std::max(longestWaitMs, n);
    ms += std::min(n, waitStepMs);
  }
  double TickTime() override { return 1 + static_cast<double>(ms) * 18.2 / 1000; }
};

class TimedLink final : public host::Link {
 public:
  explicit TimedLink(MsClock& c) : clock_(c) {}
  std::deque<std::pair<std::uint64_t, std::uint8_t>> bytes;  // arrival time, byte
  std::string sent;
  bool carrier = true;
  void Arrive(std::uint64_t at, std::string_view s) {
    for (char c : s) bytes.emplace_back(at, static_cast<std::uint8_t>(c));
  }
  std::uint16_t Init(std::uint16_t) override { return host::kFossilSignature; }
  void Deinit(std::uint16_t) override {}
  std::uint16_t Status(std::uint16_t) override {
    std::uint16_t s = host::link_status::kOutputEmpty;
    if (carrier) s |= host::link_status::kCarrier;
    if (!bytes.empty() && bytes.front().first <= clock_.ms) s |= host::link_status::kDataWaiting;
    return s;
  }
  void Send(std::uint16_t, const std::uint8_t* b, std::size_t n) override {
    sent.append(reinterpret_cast<const char*>(b), n);
  }
  std::uint8_t Receive(std::uint16_t) override {
    std::uint8_t b = bytes.front().second;
    bytes.pop_front();
    return b;
  }
  void SetDtr(std::uint16_t, bool) override {}
  void Purge(std::uint16_t) override {}
  void Break(std::uint16_t, bool) override {}
  void Flush(std::uint16_t) override {}

 private:
  MsClock& clock_;
};

}  // namespace session_test
