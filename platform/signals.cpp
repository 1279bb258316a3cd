// The session's end signals on Linux.
#include "platform/signals.h"

#include <signal.h>

#include <initializer_list>

namespace host {

// Installs the handlers through one reused sigaction; SIGTERM and SIGINT share onTerminate, which
// can tell them apart with IsInterrupt.
void InstallEndSignals(SignalHandler onHangup, SignalHandler onTerminate) {
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sa.sa_handler = onHangup;
  sigaction(SIGHUP, &sa, nullptr);
  sa.sa_handler = onTerminate;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
  sigset_t ends;
  sigemptyset(&ends);
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&ends, sig);
  // Comes last because a signal already pending is delivered here and must find its handler
  // installed.
  sigprocmask(SIG_UNBLOCK, &ends, nullptr);
}

bool IsInterrupt(int sig) { return sig == SIGINT; }

}  // namespace host
