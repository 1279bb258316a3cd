// The one instance of the session flags.
#include "kit/core/session_state.h"

SessionState Session;

void ResetSessionState() { Session = SessionState{}; }
