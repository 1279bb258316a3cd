// A live kit session for the benchmarks, without the start-up: the kit
// active, the caller's time ample, the pre-wait hooks in place, and the
// caller, when there is one, on a descriptor of this process.
#pragma once

#include <stdlib.h>

#include <string>

#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "kit/core/session_state.h"
#include "kit/term/link.h"
#include "kit/core/multitasker.h"

namespace bench {

// fd < 0: a local session; otherwise the caller is on descriptor fd as COM1.
inline void StartSession(int fd) {
  ResetKeyInput();
  ResetSessionClock();
  ResetSessionState();
  ResetRemoteLink();
  ExitInfo.SetTimeLimit(1000);
  ExitInfo.SetStatusPage(10);
  Session.KitActive = true;
  Session.LocalMode = fd < 0;
  if (fd >= 0) {
    setenv("FOSSIL_COM1", ("fd:" + std::to_string(fd)).c_str(), 1);
    SetPort(0);
    FossilInit();
  }
  InitSessionClock();
  InitKeyInput();
  SessionTick();
}

inline void EndSession() {
  FossilDeinit();
  ResetRemoteLink();
  Session.KitActive = false;
}

}  // namespace bench
