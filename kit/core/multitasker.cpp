// Multitasker detection and the time-slice release.
#include "kit/core/multitasker.h"

#include <algorithm>

#include "kit/core/console.h"
#include "kit/core/runtime.h"
#include "platform/host.h"
#include "util/ticks.h"

MultitaskerState Multitasker;

namespace {
constexpr std::uint16_t kColourSegment = 0xB800;
constexpr int kInvalidPointer = 204;  // the run time's error for a broken pointer operation
}  // namespace

void ResetMultitasker() { Multitasker = MultitaskerState{}; }

void DetectMultitasker() {
  Console.directWrites = false;
  Multitasker.VideoSegment = kColourSegment;  // the console's cell buffer
  Multitasker.DesqviewPresent = false;        // no multitasker to ask on this host
}

void AddPreWaitHook(PreWaitHook hook) {
  if (hook == nullptr) return;
  auto used = Multitasker.hooks.begin() + static_cast<std::ptrdiff_t>(Multitasker.hookCount);
  if (std::find(Multitasker.hooks.begin(), used, hook) != used) return;
  if (Multitasker.hookCount == Multitasker.hooks.size()) RunError(kInvalidPointer);
  Multitasker.hooks[Multitasker.hookCount++] = hook;
}

void RemovePreWaitHook(PreWaitHook hook) {
  auto used = Multitasker.hooks.begin() + static_cast<std::ptrdiff_t>(Multitasker.hookCount);
  auto it = std::find(Multitasker.hooks.begin(), used, hook);
  if (it == used) return;
  std::copy(it + 1, used, it);
  Multitasker.hooks[--Multitasker.hookCount] = nullptr;
}

void ReleaseTimeSlice() {
  for (std::size_t i = 0; i < Multitasker.hookCount; ++i) Multitasker.hooks[i]();
  host::CurrentClock().WaitForInput(kTickMs);
}
