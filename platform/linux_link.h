// What the kit may ask or tell the Linux serial driver beyond the FOSSIL
// calls: at start-up, whether a port is the program's own standard input and
// output and what a descriptor is, and whether its wire's character set is
// still to be found out; the call's rate for the stall rule; the switch of
// an open port's wire to UTF-8; and the bound on output waits once the
// session is ending.
#pragma once

#include <cstdint>

namespace host {

// True when the connection set for the port (FOSSIL_COM<port+1>, "stdio" when
// unset) is the program's own standard input and output, so the local console
// must not draw on that terminal. False for port 255.
bool LinkUsesStdio(std::uint16_t port);

// What start-up may ask of a descriptor a board says it left open: whether
// it is open at all, and whether it is a socket (fstat).
bool DescriptorIsOpen(int fd);
bool DescriptorIsSocket(int fd);

// True when descriptor fd is the connection set for the port: the same open
// file as the descriptor of "fd:N", the device of a device path, or, for
// stdio, standard input or output. False for port 255, a setting that names
// nothing and a descriptor that is not open.
bool LinkUsesDescriptor(std::uint16_t port, int fd);

// True when the open port's setting leaves its wire's character set unsaid:
// neither "utf8:" nor "cp437:" in front of FOSSIL_COM<n>, nor --utf8 for the
// connection the board handed over. The wire then carries CP437 (taking a
// caller's well-formed UTF-8 as the character it stands for) until
// SetWireUtf8 says otherwise. False for a port that is not open.
bool WireCharsetUnsaid(std::uint16_t port);

// From the next byte on, the open port's wire carries UTF-8 (on) or CP437
// (off) both ways; what the caller had sent of a character is taken as the
// old reading gives it up. Nothing for a port that is not open.
void SetWireUtf8(std::uint16_t port, bool on);

// The session is ending (a signal, a run-time error, the time limit,
// inactivity): from now on the driver's waits for output to leave (for room
// in the transmit buffer, for it to empty, at Deinit) together end within ms
// milliseconds; then what is still queued is dropped, and so is all later
// output. A later call never moves the deadline back. Async-signal-safe.
void EndOutputWithin(unsigned ms);

// Lifts the ending bound again (a reset of the kit's state, for tests).
void ClearOutputDeadline();

// The rate the board reported for the call on an open port, in bits per
// second (0: not known). The stall rule's line rate is the slower of it and
// a terminal line's own speed.
void SetCallRate(std::uint16_t port, std::uint32_t bitsPerSecond);

}  // namespace host
