// Multitasker detection.
#include "kit/core/multitasker.h"

#include "kit/core/console.h"

MultitaskerState Multitasker;

namespace {
constexpr std::uint16_t kColourSegment = 0xB800;
}  // namespace

void ResetMultitasker() { Multitasker = MultitaskerState{}; }

void DetectMultitasker() {
  Console.directWrites = false;
  Multitasker.VideoSegment = kColourSegment;  // the console's cell buffer
  Multitasker.DesqviewPresent = false;        // no multitasker to ask on this host
}
