// The date and time of day from the host clock.
#include "kit/core/date_time.h"

#include "platform/host.h"
#include "util/text.h"

namespace {

// Two decimal digits with a leading zero (values 0 to 99).
String TwoDigits(int v) { return PadLeftWith(NumToStr(v % 100), 2, '0'); }

}  // namespace

String DateString() {
  host::LocalTime t = host::CurrentClock().Now();
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year % 100);
}

String TimeString(bool withSeconds, bool withHundredths) {
  host::LocalTime t = host::CurrentClock().Now();
  String r = TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
  if (withSeconds) r += (":" + TwoDigits(t.second)).view();
  if (withHundredths) r += ("." + TwoDigits(t.hundredths)).view();
  return r;
}
