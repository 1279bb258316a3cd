// The machine's local time zone (TZ, else the system's), as the offset from
// UTC it has at a moment.
#pragma once

#include <cstdint>

namespace host {

// Seconds east of UTC at the moment (seconds since 1970 UTC); false when
// the C library cannot tell.
bool LocalZoneOffset(std::int64_t unixSeconds, long& offset);

}  // namespace host
