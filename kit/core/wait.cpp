// The time-slice release with its pre-wait hooks and deadline sources.
#include "kit/core/wait.h"

#include <algorithm>

#include "kit/core/runtime.h"
#include "platform/host.h"
#include "util/ticks.h"

WaitState Wait;

namespace {
constexpr int kInvalidPointer = 204;  // the run time's error for a broken pointer operation
}  // namespace

void ResetWait() { Wait = WaitState{}; }

namespace {

// One registry of procedures: added once, in order, at most N of them.
template <class F, std::size_t N>
void AddTo(std::array<F, N>& list, std::size_t& count, F f) {
  if (f == nullptr) return;
  auto used = list.begin() + static_cast<std::ptrdiff_t>(count);
  if (std::find(list.begin(), used, f) != used) return;
  if (count == list.size()) RunError(kInvalidPointer);
  list[count++] = f;
}

template <class F, std::size_t N>
void RemoveFrom(std::array<F, N>& list, std::size_t& count, F f) {
  auto used = list.begin() + static_cast<std::ptrdiff_t>(count);
  auto it = std::find(list.begin(), used, f);
  if (it == used) return;
  std::copy(it + 1, used, it);
  list[--count] = nullptr;
}

}  // namespace

void AddPreWaitHook(PreWaitHook hook) { AddTo(Wait.hooks, Wait.hookCount, hook); }

void RemovePreWaitHook(PreWaitHook hook) {
  RemoveFrom(Wait.hooks, Wait.hookCount, hook);
}

void AddDeadlineSource(DeadlineSource source) {
  AddTo(Wait.deadlines, Wait.deadlineCount, source);
}

void RemoveDeadlineSource(DeadlineSource source) {
  RemoveFrom(Wait.deadlines, Wait.deadlineCount, source);
}

std::uint32_t NextDeadline() {
  std::uint32_t due = kNoDeadline;
  for (std::size_t i = 0; i < Wait.deadlineCount; ++i)
    due = std::min(due, Wait.deadlines[i]());
  return due;
}

void ReleaseTimeSlice(unsigned maxMs) {
  for (std::size_t i = 0; i < Wait.hookCount; ++i) Wait.hooks[i]();
  host::Clock& clock = host::CurrentClock();
  const std::uint32_t due = NextDeadline();
  unsigned ms = host::kWaitForever;
  if (due != kNoDeadline) {
    ms = clock.MsUntilTick(due);
    // Due already: the loop that owns it serves it at once, so a deadline
    // still due at the next wait belongs to another loop.
    const bool dueNow = ms == 0;
    if (dueNow && due == Wait.dueAtLastWait) ms = kTickMs;
    Wait.dueAtLastWait = dueNow ? due : kNoDeadline;
  } else {
    Wait.dueAtLastWait = kNoDeadline;
  }
  clock.WaitForInput(std::min(ms, maxMs));
}
