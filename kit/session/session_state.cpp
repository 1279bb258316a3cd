// The one instance of the session flags.
#include "kit/session/session_state.h"

SessionState Session;

void ResetSessionState() { Session = SessionState{}; }
