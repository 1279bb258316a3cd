// The local zone's offset from the C library.
#include "platform/local_zone.h"

#include <ctime>

namespace host {

bool LocalZoneOffset(std::int64_t unixSeconds, long& offset) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  offset = tm.tm_gmtoff;
  return true;
}

}  // namespace host
