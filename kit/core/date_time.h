// The date and time of day as the kit shows them, read from the host clock.
#pragma once

#include "util/pstring.h"

// Today's date as MM-DD-YY.
String DateString();
// The time of day as HH:MM, then ":SS" and ".hh" when asked for.
String TimeString(bool withSeconds = false, bool withHundredths = false);
