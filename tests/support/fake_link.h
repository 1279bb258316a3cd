// A fake serial driver: records every byte sent, feeds received bytes from
// the test, and lets the test drop carrier. Given a line rate and a clock it
// also plays a line that takes the bytes at that rate, queueing what it has
// not taken yet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/serial_driver.h"
#include "util/ticks.h"

namespace fakes {

class FakeLink final : public host::Link {
 public:
  std::string sent;                  // every byte sent, in order
  std::deque<std::uint8_t> incoming; // bytes the caller "types"
  bool carrier = true;
  bool answers = true;               // Init answers with the signature
  bool dtr = true;
  bool carrierGoesAtDeinit = false;  // a released port reports no carrier, as the real driver's
  int inits = 0, deinits = 0, purges = 0, flushes = 0;
  std::string breaks;                // "1" and "0" per Break call
  std::size_t queued = 0;            // QueuedOutput without a line rate

  // One Send on a line with a rate: when (the tick, and the clock's time with
  // the part of the tick), how much the line still held, and how many bytes;
  // at is the offset of its first byte in everything sent.
  struct SendRecord {
    std::uint32_t tick;
    std::size_t queuedBefore, bytes, at;
    double time;
  };
  std::vector<SendRecord> sends;     // every Send while a line rate is set
  std::size_t total = 0;             // bytes sent, TakeSent or not
  // On a line with a rate: once stuckAfter bytes have been sent, the
  // connection's count keeps stuckBytes more that it never gives up (a
  // caller whose end has stopped reading, the line itself still free).
  std::size_t stuckAfter = SIZE_MAX, stuckBytes = 0;
  // On a line with a rate: the connection's count holds this much more for
  // every send the line has not taken whole (a socket pair counts what its
  // buffers take until the caller has read them, far more than the bytes).
  std::size_t countPerSend = 0;

  void Type(std::string_view s) { for (char c : s) incoming.push_back(static_cast<std::uint8_t>(c)); }
  // Bytes sent since the last call.
  std::string TakeSent() { std::string s; s.swap(sent); return s; }
  // From now the line takes bytes/second bytes a second, timed by clock.
  void TakeAt(unsigned bytesPerSecond, host::Clock& clock) {
    rate_ = bytesPerSecond;
    clock_ = &clock;
    busyUntil_ = Seconds();
  }

  std::uint16_t Init(std::uint16_t) override { ++inits; return answers ? host::kFossilSignature : 0; }
  void Deinit(std::uint16_t) override {
    ++deinits;
    if (carrierGoesAtDeinit) carrier = false;
  }
  std::uint16_t Status(std::uint16_t port) override {
    std::uint16_t s = 0;
    if (QueuedOutput(port) == 0) s |= host::link_status::kOutputEmpty;
    if (carrier) s |= host::link_status::kCarrier;
    if (!incoming.empty()) s |= host::link_status::kDataWaiting;
    return s;
  }
  void Send(std::uint16_t port, const std::uint8_t* b, std::size_t n) override {
    if (rate_ != 0) {
      sends.push_back({clock_->Ticks(), QueuedOutput(port), n, total, clock_->TickTime()});
      busyUntil_ = std::max(busyUntil_, Seconds()) + static_cast<double>(n) / rate_;
      sendEnds_.push_back(busyUntil_);
    }
    total += n;
    sent.append(reinterpret_cast<const char*>(b), n);
  }
  std::uint8_t Receive(std::uint16_t) override {
    if (incoming.empty()) return 0;
    std::uint8_t b = incoming.front();
    incoming.pop_front();
    return b;
  }
  void SetDtr(std::uint16_t, bool on) override { dtr = on; if (!on) carrier = false; }
  void Purge(std::uint16_t) override { ++purges; }
  void Break(std::uint16_t, bool on) override { breaks += on ? '1' : '0'; }
  void Flush(std::uint16_t) override { ++flushes; }
  std::size_t QueuedOutput(std::uint16_t) override {
    if (rate_ == 0) return queued;
    const double now = Seconds();
    double left = busyUntil_ - now;
    const std::size_t stuck = total >= stuckAfter ? stuckBytes : 0;
    while (!sendEnds_.empty() && sendEnds_.front() <= now) sendEnds_.pop_front();
    return stuck + countPerSend * sendEnds_.size() + (left > 0 ? static_cast<std::size_t>(left * rate_ + 0.999) : 0);
  }

 private:
  double Seconds() const { return clock_ ? clock_->TickTime() / kTicksPerSecond : 0; }
  std::deque<double> sendEnds_;  // when the line has taken each send not yet taken whole
  unsigned rate_ = 0;
  host::Clock* clock_ = nullptr;
  double busyUntil_ = 0;  // when the line has taken everything sent
};

}  // namespace fakes
