// The kit's access to the caller's link: the FOSSIL-style calls of the host
// serial driver, for the port of this session. Port 255 is a session without
// a caller: every operation does nothing and every test answers no.
#pragma once

#include <cstdint>
#include <string_view>

struct RemoteLinkState {
  std::uint16_t FossilPort = 255;  // 0 for COM1; 255 means no port
};

extern RemoteLinkState RemoteLink;

void ResetRemoteLink();

void SetPort(std::uint16_t p);
// Opens the port; false when no driver answers (start-up then shows the
// message and halts).
bool FossilInit();
void FossilDeinit();
std::uint16_t LinkStatus();
// Sends one byte while carrier is present and the session is not local.
void SendChar(std::uint8_t b);
void SendString(std::string_view s);
std::uint8_t ReceiveChar();
bool CharWaiting();
bool CarrierPresent();
// Waits until the caller has received everything or carrier is gone.
void WaitOutputSent();
// Throws away what the caller has not received yet (with a break when
// MODEM.RA asks for one).
void PurgeOutput();
void SetDtr(bool on);
// Hands buffered output to the connection without waiting (every key poll
// and before every wait).
void FlushLinkOutput();

// How long output may still take to leave once the session is ending.
constexpr unsigned kEndingOutputMs = 2000;

// The session is ending (a signal, a run-time error, the time limit,
// inactivity): from now on every wait for output to leave gets
// kEndingOutputMs together, after which what is still queued is dropped and
// the exit steps go on, whatever the caller does. Safe in a signal handler.
void LimitEndingOutput();
