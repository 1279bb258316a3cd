// The one place a waiting door gives up the processor, and what runs and
// counts before it does.
//
// ReleaseTimeSlice runs the pre-wait hooks, the one registry of work that
// must run before the door sleeps (the local screen presented, the caller's
// output handed on, the monitors served, a screen capture the signal asked
// for), then blocks in the host until input comes or the next deadline is
// due. Deadlines come from the registry of deadline sources: each layer that
// has timed work (the session clock's minute, the inactivity check, a
// delay's end) registers a procedure that tells the tick of its next
// deadline, so this floor asks no layer above it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using PreWaitHook = void (*)();
// The tick count at which a source's next deadline is due, or kNoDeadline.
using DeadlineSource = std::uint32_t (*)();
inline constexpr std::uint32_t kNoDeadline = 0xFFFFFFFFu;

struct WaitState {
  std::array<PreWaitHook, 8> hooks{};         // run by ReleaseTimeSlice, in order
  std::size_t hookCount = 0;                  // hooks[0 .. hookCount) are in use
  std::array<DeadlineSource, 8> deadlines{};  // asked by ReleaseTimeSlice
  std::size_t deadlineCount = 0;              // deadlines[0 .. deadlineCount) are in use
  std::uint32_t dueAtLastWait = kNoDeadline;  // a deadline already due at the last wait
};

extern WaitState Wait;

// No hooks and no deadline sources, as at program load; for tests.
void ResetWait();

// Registers a hook that ReleaseTimeSlice runs before every wait. A hook
// already registered is not added twice; a ninth distinct hook is a program
// fault and ends the program with run-time error 204.
void AddPreWaitHook(PreWaitHook hook);
// Takes a hook out again (the monitor server when it stops); others keep
// their order.
void RemovePreWaitHook(PreWaitHook hook);

// Registers a source of deadlines; like the hooks, a source is added once,
// and a ninth distinct one ends the program with run-time error 204.
void AddDeadlineSource(DeadlineSource source);
void RemoveDeadlineSource(DeadlineSource source);
// The earliest deadline of the registered sources, kNoDeadline when none.
std::uint32_t NextDeadline();

// Runs the pre-wait hooks, then blocks until input may be waiting or the
// next deadline is due; without a deadline, until input comes. A deadline
// that is already due is not waited for, once: a waiting loop that does not
// serve it (it is another loop's work) then waits a tick at a time rather
// than spin. The wait lasts at most maxMs, for a wait shorter than a tick.
void ReleaseTimeSlice(unsigned maxMs = ~0u);
