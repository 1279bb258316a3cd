// A fake serial driver: records every byte sent, feeds received bytes from
// the test, and lets the test drop carrier.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/serial_driver.h"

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

  void Type(std::string_view s) { for (char c : s) incoming.push_back(static_cast<std::uint8_t>(c)); }
  // Bytes sent since the last call.
  std::string TakeSent() { std::string s; s.swap(sent); return s; }

  std::uint16_t Init(std::uint16_t) override { ++inits; return answers ? host::kFossilSignature : 0; }
  void Deinit(std::uint16_t) override {
    ++deinits;
    if (carrierGoesAtDeinit) carrier = false;
  }
  std::uint16_t Status(std::uint16_t) override {
    std::uint16_t s = host::link_status::kOutputEmpty;
    if (carrier) s |= host::link_status::kCarrier;
    if (!incoming.empty()) s |= host::link_status::kDataWaiting;
    return s;
  }
  void Send(std::uint16_t, const std::uint8_t* b, std::size_t n) override {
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
};

}  // namespace fakes
