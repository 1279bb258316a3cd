// A serial driver for benchmarks: always carrier, always drained, and every
// byte sent only counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/serial_driver.h"

class DiscardLink final : public host::Link {
 public:
  std::size_t bytes = 0;  // bytes sent so far
  std::uint16_t Init(std::uint16_t) override { return host::kFossilSignature; }
  void Deinit(std::uint16_t) override {}
  std::uint16_t Status(std::uint16_t) override {
    return host::link_status::kCarrier | host::link_status::kOutputEmpty;
  }
  void Send(std::uint16_t, const std::uint8_t*, std::size_t n) override { bytes += n; }
  std::uint8_t Receive(std::uint16_t) override { return 0; }
  void SetDtr(std::uint16_t, bool) override {}
  void Purge(std::uint16_t) override {}
  void Break(std::uint16_t, bool) override {}
  void Flush(std::uint16_t) override {}
};
