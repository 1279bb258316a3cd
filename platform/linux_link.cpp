// The Linux serial driver. (A first stand-in: no connection behind any port.)
#include "platform/link.h"

namespace host {
namespace {

class NoLink final : public Link {
 public:
  std::uint16_t Init(std::uint16_t) override { return 0; }
  void Deinit(std::uint16_t) override {}
  std::uint16_t Status(std::uint16_t) override { return link_status::kOutputEmpty; }
  void Send(std::uint16_t, const std::uint8_t*, std::size_t) override {}
  std::uint8_t Receive(std::uint16_t) override { return 0; }
  void SetDtr(std::uint16_t, bool) override {}
  void Purge(std::uint16_t) override {}
  void Break(std::uint16_t, bool) override {}
  void Flush(std::uint16_t) override {}
};

}  // namespace

Link& LinuxLink() {
  static NoLink l;
  return l;
}

}  // namespace host
