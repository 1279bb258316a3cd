// The one reset of the whole kit: every piece of its state back as it is at
// program load, for tests, fuzz targets and benchmarks.
#pragma once

// Resets every layer's state (core, term, services, session), closes what
// the kit keeps open (the language file) and installs the session's answers
// to the output layer's callbacks. The host services in use (fakes or the
// real ones) are left as they are.
void ResetKit();
