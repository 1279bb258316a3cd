// The caller's run buffer in front of the link.
#include "kit/term/caller_run.h"

#include <algorithm>
#include <cstring>

#include "kit/term/link.h"

// Collects output in one shared buffer and hands it to SendString when the next bytes do not fit
// or a flush is asked for.
CallerRunState CallerRun;

void ResetCallerRun() { CallerRun.size = 0; }

void FlushCallerRun() {
  if (CallerRun.size == 0) return;
  const std::size_t n = CallerRun.size;
  // Emptied before the send, so a flush nested inside SendString would not repeat these bytes.
  CallerRun.size = 0;
  SendString(std::string_view(CallerRun.bytes.data(), n));
}

void QueueForCaller(std::string_view s) {
  if (CallerRun.size + s.size() > CallerRun.bytes.size()) FlushCallerRun();
  std::memcpy(CallerRun.bytes.data() + CallerRun.size, s.data(), s.size());
  CallerRun.size += s.size();
}

std::size_t QueueRoomForCaller(const char* s, std::size_t n) {
  if (CallerRun.size == CallerRun.bytes.size()) FlushCallerRun();
  // With 1000 bytes queued and n = 100, k is 24, and the remaining 76 need another call.
  const std::size_t k = std::min(n, CallerRun.bytes.size() - CallerRun.size);
  std::memcpy(CallerRun.bytes.data() + CallerRun.size, s, k);
  CallerRun.size += k;
  return k;
}

void SendToCaller(std::string_view bytes) {
  FlushCallerRun();
  SendString(bytes);
}
