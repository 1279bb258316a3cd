// The kit's access to the caller's link: the FOSSIL-style calls of the host
// serial driver, for the port of this session. Port 255 is a session without
// a caller: every operation does nothing and every test answers no.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct RemoteLinkState {
  std::uint16_t FossilPort = 255;  // 0 for COM1; 255 means no port
  std::uint32_t bytesSent = 0;     // bytes handed to the driver, counting on (it wraps)
  double lineFreeTick = 0;         // when the line at its speed has sent all of them (ticks)
  bool wireUtf8 = false;           // the caller's terminal shows UTF-8: the port's wire carries
                                   //   it, also once a program run has reopened the port
};

extern RemoteLinkState RemoteLink;

void ResetRemoteLink();

void SetPort(std::uint16_t p);
// Opens the port; false when no driver answers (start-up then shows the
// message and halts). The wire carries UTF-8 again when SetLinkUtf8 said so.
bool FossilInit();
void FossilDeinit();
// Why FossilInit did not open the port's connection ("connecting to
// 127.0.0.1 port 1: connection refused"); empty when the driver cannot tell.
std::string LinkOpenProblem();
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
// Hands buffered output to the connection without waiting (before every
// wait; the driver also sends a full block by itself).
void FlushLinkOutput();
// Bytes sent that the line has not taken yet (the driver's transmit buffer
// and the connection's own queue); 0 without a caller.
std::size_t LinkQueuedOutput();
// The line's speed in bytes a second, from the drop file's baud rate: ten
// bits a character (8N1); 0 for a local session, which has no line.
std::uint32_t LineBytesPerSecond();
// Bytes sent that a line of that speed cannot have carried yet by now. A
// connection may take bytes faster than the line behind it (a TCP peer
// acknowledges what waits unshown in its own buffers), so this counts them
// as the line would; 0 for a local session.
std::size_t LineBacklog();

// True when nothing has said which character set the caller's terminal
// shows: the port's setting names none and the command line said nothing
// (the drop files of the boards never do). False without a port.
bool LinkCharsetUnsaid();
// The caller's terminal shows UTF-8 (on) or not: the port's wire carries it
// from the next byte on, both ways.
void SetLinkUtf8(bool on);

// How long output may still take to leave once the session is ending.
constexpr unsigned kEndingOutputMs = 2000;

// The session is ending (a signal, a run-time error, the time limit,
// inactivity): from now on every wait for output to leave gets
// kEndingOutputMs together, after which what is still queued is dropped and
// the exit steps go on, whatever the caller does. Safe in a signal handler.
void LimitEndingOutput();
