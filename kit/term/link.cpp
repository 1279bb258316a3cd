// The kit's link operations over the host serial driver.
#include "kit/term/link.h"

#include "kit/core/board_images.h"
#include "kit/core/console.h"
#include "kit/core/session_state.h"
#include "platform/host.h"
#include "platform/linux_link.h"
#include "platform/serial_driver.h"

RemoteLinkState RemoteLink;

void ResetRemoteLink() {
  RemoteLink = RemoteLinkState{};
  host::ClearOutputDeadline();
}

namespace {
bool NoPort() { return RemoteLink.FossilPort == 255; }
}  // namespace

void SetPort(std::uint16_t p) { RemoteLink.FossilPort = p; }

bool FossilInit() {
  if (NoPort()) return true;
  return host::CurrentLink().Init(RemoteLink.FossilPort) == host::kFossilSignature;
}

void FossilDeinit() {
  if (NoPort()) return;
  host::CurrentLink().Deinit(RemoteLink.FossilPort);
}

std::uint16_t LinkStatus() {
  if (NoPort()) return 0;
  return host::CurrentLink().Status(RemoteLink.FossilPort);
}

void SendChar(std::uint8_t b) {
  if (!(LinkStatus() & host::link_status::kCarrier) || Session.LocalMode) return;
  host::CurrentLink().Send(RemoteLink.FossilPort, &b, 1);
}

void SendString(std::string_view s) {
  // One carrier test per string: the bytes go to the driver's transmit
  // buffer in one call, never one system call per byte.
  if (s.empty() || Session.LocalMode) return;
  if (!(LinkStatus() & host::link_status::kCarrier)) return;
  host::CurrentLink().Send(RemoteLink.FossilPort, reinterpret_cast<const std::uint8_t*>(s.data()),
                           s.size());
}

std::uint8_t ReceiveChar() {
  if (NoPort()) return 0;
  return host::CurrentLink().Receive(RemoteLink.FossilPort);
}

bool CharWaiting() { return (LinkStatus() & host::link_status::kDataWaiting) != 0; }

bool CarrierPresent() { return (LinkStatus() & host::link_status::kCarrier) != 0; }

void WaitOutputSent() {
  if (NoPort()) return;
  for (;;) {
    FlushLinkOutput();
    std::uint16_t st = LinkStatus();
    if (!(st & host::link_status::kCarrier) || (st & host::link_status::kOutputEmpty)) return;
    // The driver declares a connection that does not drain for its stall
    // limit as carrier lost, so this wait always ends.
    host::CurrentClock().SleepMs(10);
  }
}

void PurgeOutput() {
  if (NoPort()) return;
  host::CurrentLink().Purge(RemoteLink.FossilPort);
  if (ModemRa.BreakOnPurge() != 0) {
    host::CurrentLink().Break(RemoteLink.FossilPort, true);
    console::Delay(250);
    host::CurrentLink().Break(RemoteLink.FossilPort, false);
    console::Delay(250);
  }
}

void SetDtr(bool on) {
  if (NoPort()) return;
  host::CurrentLink().SetDtr(RemoteLink.FossilPort, on);
}

void FlushLinkOutput() {
  if (NoPort()) return;
  host::CurrentLink().Flush(RemoteLink.FossilPort);
}

void LimitEndingOutput() { host::EndOutputWithin(kEndingOutputMs); }
