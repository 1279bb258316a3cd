// The session clock: charges the caller minute by minute, checks carrier and
// keeps the status bar's time fields current. It advances only when
// SessionTick runs, which every key poll does.
#pragma once

#include <cstdint>

using MinuteHook = void (*)(std::uint16_t minutesLeft);

struct SessionClockState {
  std::uint32_t LastTick = 0;        // tick count at the previous CountTicks; 0 = none yet
  std::uint16_t TimeTicks = 0;       // ticks towards the next charged minute
  std::uint16_t CountedTicks = 0;    // every tick counted, frozen or not (it wraps): key
                                     //   input measures inactivity on it
  bool TimeFrozen = false;           // while set, ticks are not charged (program runs)
  MinuteHook MinuteHandler = nullptr;
  std::uint16_t ShownTimeLeft = 0;   // what the page-1 quick refresh last wrote
  bool ShownWantChat = false;
  std::uint32_t ShownClockTick = 0;  // tick of the last page-4 clock refresh
  bool deducting = false;            // a minute deduction is in progress (no nesting)
};

extern SessionClockState SessionClock;

void ResetSessionClock();

void CountTicks();
// One step of the clock. May end the program (carrier lost, time used up).
void SessionTick();
// Restarts counting from now, charging nothing for the interval before.
void RestartClockFromNow();

// Registers the clock's deadline with the wait (SessionClockDeadline).
// DoorStart calls it once; calling it again adds nothing.
void InitSessionClock();

// The clock's next deadline as a wait's deadline source: the tick at which
// the next minute is charged (none while time is frozen) or, with status
// page 4 showing, the page's time of day is due again; kNoDeadline before
// the clock's first step.
std::uint32_t SessionClockDeadline();

// The handler DoorStart installs: warnings at 3, 2 and 1 minutes left, the
// daily-limit text at 0.
void DefaultMinuteHandler(std::uint16_t minutesLeft);
