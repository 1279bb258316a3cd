// The one instance of the session flags.
#include "kit/core/session_state.h"

#include "kit/core/board_images.h"

// Holds the shared session flags and derives from them the zero-based port and the local or remote
// answer, where the baud rate counts only once ExitInfoLoaded is set.
SessionState Session;

void ResetSessionState() { Session = SessionState{}; }

std::uint16_t SessionPort() {
  return static_cast<std::uint16_t>(Session.ComPort == 0 ? 0 : Session.ComPort - 1);
}

bool SessionKnownLocal() { return Session.ExitInfoLoaded && ExitInfo.BaudRate() == 0; }
bool SessionKnownRemote() { return Session.ExitInfoLoaded && ExitInfo.BaudRate() != 0; }
