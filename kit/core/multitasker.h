// Where the local screen's cells live and whether a multitasker shares the
// machine.
//
// On this host the screen is the console's cell buffer (segment 0xB800 stands
// for it) and no multitasker answers, so detection always gives the colour
// adapter's segment and no multitasker. The wait that gives the processor
// back is kit/core/wait.h.
#pragma once

#include <cstdint>

struct MultitaskerState {
  std::uint16_t VideoSegment = 0xB800;  // segment of the local screen's cells
  bool DesqviewPresent = false;         // a multitasker answered detection
};

extern MultitaskerState Multitasker;

// Back to the state at program load; for tests.
void ResetMultitasker();

// Settles VideoSegment and DesqviewPresent and turns the console's direct
// screen writes off. Running it again gives the same result.
void DetectMultitasker();
