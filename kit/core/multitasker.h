// Where the local screen's cells live, whether a multitasker shares the
// machine, and the one place a waiting door gives up the processor.
//
// On this host the screen is the console's cell buffer (segment 0xB800 stands
// for it) and no multitasker answers, so detection always gives the colour
// adapter's segment and no multitasker. ReleaseTimeSlice blocks in the host
// for at most one tick, after running the pre-wait hooks: the one registry of
// work that must run before the door sleeps (the local screen presented, the
// caller's output handed on, the monitors served, a screen capture the
// signal asked for).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using PreWaitHook = void (*)();

struct MultitaskerState {
  std::uint16_t VideoSegment = 0xB800;  // segment of the local screen's cells
  bool DesqviewPresent = false;         // a multitasker answered detection
  std::array<PreWaitHook, 8> hooks{};   // run by ReleaseTimeSlice, in order
  std::size_t hookCount = 0;            // hooks[0 .. hookCount) are in use
};

extern MultitaskerState Multitasker;

// Back to the state at program load, with no hooks; for tests.
void ResetMultitasker();

// Settles VideoSegment and DesqviewPresent and turns the console's direct
// screen writes off. Running it again gives the same result.
void DetectMultitasker();

// Registers a hook that ReleaseTimeSlice runs before every wait. A hook
// already registered is not added twice; a ninth distinct hook is a program
// fault and ends the program with run-time error 204.
void AddPreWaitHook(PreWaitHook hook);
// Takes a hook out again (the monitor server when it stops); others keep
// their order.
void RemovePreWaitHook(PreWaitHook hook);

// Runs the pre-wait hooks, then blocks until input may be waiting or one
// tick (55 ms) has passed.
void ReleaseTimeSlice();
