// The kit's link operations over the host serial driver.
#include "kit/term/link.h"

#include <algorithm>
#include <cmath>

#include "kit/core/board_images.h"
#include "kit/core/console.h"
#include "kit/core/session_state.h"
#include "platform/host.h"
#include "platform/linux_link.h"
#include "platform/serial_driver.h"
#include "util/ticks.h"

// The one record that the link calls share: the port they address, the bytes counted so far and
// the tick at which the modelled line runs dry.
RemoteLinkState RemoteLink;

void ResetRemoteLink() {
  // The port number goes back to 255 without the driver being told, so a port still open has to be
  // closed with FossilDeinit first.
  RemoteLink = RemoteLinkState{};
  // The deadline is kept by the host layer, so assigning a fresh RemoteLink does not touch it.
  host::ClearOutputDeadline();
}

namespace {
bool NoPort() { return RemoteLink.FossilPort == 255; }

// n bytes handed to the driver: counted, and queued on the line's model.
void NoteSent(std::size_t n) {
  RemoteLink.bytesSent += static_cast<std::uint32_t>(n);
  const std::uint32_t rate = LineBytesPerSecond();
  if (rate == 0) return;
  const double now = host::CurrentClock().TickTime();
  // New bytes queue behind those still on the line, or start now when it is idle. At 960 bytes a
  // second, 480 bytes on an idle line move the free tick half a second ahead, and 480 more sent at
  // once make it a full second.
  RemoteLink.lineFreeTick = std::max(now, RemoteLink.lineFreeTick) + static_cast<double>(n) * kTicksPerSecond / rate;
}
}  // namespace

void SetPort(std::uint16_t p) { RemoteLink.FossilPort = p; }

bool FossilInit() {
  // A session without a port counts as opened, so false is left to mean a driver that did not
  // answer.
  if (NoPort()) return true;
  if (host::CurrentLink().Init(RemoteLink.FossilPort) != host::kFossilSignature) return false;
  if (RemoteLink.wireUtf8) host::SetWireUtf8(RemoteLink.FossilPort, true);
  return true;
}

void FossilDeinit() {
  if (NoPort()) return;
  host::CurrentLink().Deinit(RemoteLink.FossilPort);
}

std::string LinkOpenProblem() {
  if (NoPort()) return {};
  return host::CurrentLink().OpenProblem(RemoteLink.FossilPort);
}

std::uint16_t LinkStatus() {
  if (NoPort()) return 0;
  return host::CurrentLink().Status(RemoteLink.FossilPort);
}

void SendChar(std::uint8_t b) {
  // LinkStatus gives 0 without a port, so the carrier test also covers port 255.
  if (!(LinkStatus() & host::link_status::kCarrier) || Session.LocalMode) return;
  host::CurrentLink().Send(RemoteLink.FossilPort, &b, 1);
  NoteSent(1);
}

void SendString(std::string_view s) {
  // One carrier test per string: the bytes go to the driver's transmit
  // buffer in one call, never one system call per byte.
  if (s.empty() || Session.LocalMode) return;
  if (!(LinkStatus() & host::link_status::kCarrier)) return;
  host::CurrentLink().Send(RemoteLink.FossilPort, reinterpret_cast<const std::uint8_t*>(s.data()),
                           s.size());
  NoteSent(s.size());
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
    // Flushed on each pass, before the status is read, so bytes still buffered are on their way
    // while the loop waits for empty output.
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
  // The dropped bytes leave the model too: a free tick in the future comes back to now, so
  // LineBacklog gives 0, and one already past stays.
  RemoteLink.lineFreeTick = std::min(RemoteLink.lineFreeTick, host::CurrentClock().TickTime());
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

std::size_t LinkQueuedOutput() {
  if (NoPort() || Session.LocalMode) return 0;
  return host::CurrentLink().QueuedOutput(RemoteLink.FossilPort);
}

std::uint32_t LineBytesPerSecond() {
  if (Session.LocalMode) return 0;
  // Whole division: 38400 baud gives 3840. A rate below 10 gives 0, which NoteSent and LineBacklog
  // test before using it.
  return ExitInfo.BaudRate() / 10u;
}

std::size_t LineBacklog() {
  const std::uint32_t rate = LineBytesPerSecond();
  if (rate == 0) return 0;
  const double left = RemoteLink.lineFreeTick - host::CurrentClock().TickTime();
  // Rounded up, so a byte partly carried still counts as waiting.
  return left > 0 ? static_cast<std::size_t>(std::ceil(left * rate / kTicksPerSecond)) : 0;
}

bool LinkCharsetUnsaid() { return !NoPort() && host::WireCharsetUnsaid(RemoteLink.FossilPort); }

void SetLinkUtf8(bool on) {
  // Remembered even without a port, for FossilInit to apply once one is opened.
  RemoteLink.wireUtf8 = on;
  if (!NoPort()) host::SetWireUtf8(RemoteLink.FossilPort, on);
}

void LimitEndingOutput() { host::EndOutputWithin(kEndingOutputMs); }
