// The signals that end a session: SIGHUP (the caller's line is gone), SIGTERM
// and SIGINT (the board or the sysop ends the door); SIGPIPE is never wanted,
// a closed connection shows as a failed write instead.
#pragma once

namespace host {

using SignalHandler = void (*)(int sig);

// Installs onHangup for SIGHUP and onTerminate for SIGTERM and SIGINT, with
// no restart of interrupted calls (a signal ends the door's wait at once),
// ignores SIGPIPE, and unblocks the three: a board that started the door
// with them blocked still ends it by them, and one already pending is taken
// now.
void InstallEndSignals(SignalHandler onHangup, SignalHandler onTerminate);

// True when sig is SIGINT (the others that end a session are SIGTERM and
// SIGHUP).
bool IsInterrupt(int sig);

}  // namespace host
