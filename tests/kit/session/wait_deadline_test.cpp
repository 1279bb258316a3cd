// The waits' deadlines: what the session clock and key input tell
// ReleaseTimeSlice, and how long the wait then blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/core/multitasker.h"
#include "kit/core/wait.h"
#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "tests/kit/session/session_fixture.h"
#include "util/ticks.h"

namespace {

constexpr std::uint32_t kNow = 5000;

class WaitDeadlineTest : public session_test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ExitInfo.SetTimeLimit(100);
    KeyInput.InactivityHandler = DefaultInactivityHandler;
    InitSessionClock();
    InitKeyInput();
    clock.ticks = kNow;
    SessionTick();  // the clock's first step: counting starts now
  }
};

TEST_F(WaitDeadlineTest, TheEarliestDeadlineOfTheSession) {
  constexpr std::uint32_t kNone = kNoDeadline;
  struct Case {
    const char* name;
    std::uint16_t timeTicks = 0;      // towards the next minute
    std::uint16_t idle = 0;           // InactivityTicks() - InactivityMark
    std::uint16_t mark = 0;           // InactivityMark
    bool frozen = false;              // TimeFrozen
    bool handler = true;              // an inactivity handler is installed
    std::uint8_t page = 10;           // the status page showing
    std::uint32_t clockShownAgo = 0;  // ticks since the page-4 clock was written
    std::uint32_t delayLeft = 0;      // ticks left of a delay in progress, 0 none
    std::uint32_t due;                // ticks from now until NextDeadline
  } cases[] = {
      {"fresh: the minute comes before the inactivity call", 0, 0, 0, false, true, 10, 0, 0, 1092},
      {"minute near", 1090, 0, 0, false, true, 10, 0, 0, 2},
      {"minute already due", 1092, 0, 0, false, true, 10, 0, 0, 0},
      {"inactivity near", 500, 1090, 0, false, true, 10, 0, 0, 3},
      {"inactivity after the warning: a minute past the mark", 1000, 0, 3279, false, true, 10, 0, 0, 92},
      {"time frozen: only inactivity", 1090, 1000, 0, true, true, 10, 0, 0, 93},
      {"frozen and no inactivity handler: nothing is due", 0, 0, 0, true, false, 10, 0, 0, kNone},
      {"page 4 shows the time: its refresh is near", 0, 0, 0, false, true, 4, 1000, 0, 93},
      {"page 4 refreshed just now: the minute first", 0, 0, 0, false, true, 4, 0, 0, 1092},
      {"page 1 shows no clock", 0, 0, 0, false, true, 1, 1000, 0, 1092},
      {"a delay ends first", 0, 0, 0, false, true, 10, 0, 2, 2},
      {"a delay ending after the minute", 1090, 0, 0, false, true, 10, 0, 40, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionClock.TimeTicks = c.timeTicks;
    SessionClock.TimeFrozen = c.frozen;
    KeyInput.InactivityMark = c.mark;
    KeyInput.InactivitySince = static_cast<std::uint16_t>(SessionClock.CountedTicks - c.mark - c.idle);
    KeyInput.InactivityHandler = c.handler ? DefaultInactivityHandler : nullptr;
    ExitInfo.SetStatusPage(c.page);
    SessionClock.ShownClockTick = kNow - c.clockShownAgo;
    KeyInput.waitUntil = c.delayLeft ? kNow + c.delayLeft : 0;
    const std::uint32_t due = NextDeadline();
    if (c.due == kNone) {
      EXPECT_EQ(due, kNoDeadline);
    } else {
      EXPECT_EQ(due, kNow + c.due);
    }
  }
}

TEST_F(WaitDeadlineTest, AnOpenSequenceFromTheCallerIsGivenUpInTime) {
  // ESC [ 1 came 5 ticks ago and nothing since: the wait ends when the
  // sequence is given up, not at the next minute, so that a later byte
  // cannot join it.
  KeyInput.remoteSequence.Feed('[');
  KeyInput.remoteSequence.Feed('1');
  KeyInput.remoteSequenceTick = kNow - 5;
  EXPECT_EQ(NextDeadline(), kNow - 5 + kRemoteSequenceGiveUpTicks);
  KeyInput.remoteSequence.Reset();
  EXPECT_EQ(NextDeadline(), kNow + 1092);
}

TEST_F(WaitDeadlineTest, TheWaitBlocksUntilTheDeadlineOrForInput) {
  const unsigned before = clock.waits;
  ReleaseTimeSlice();
  EXPECT_EQ(clock.waits, before + 1);
  EXPECT_EQ(clock.lastWaitMs, 1092u * kTickMs);

  // Nothing timed at all: the wait lasts until input comes.
  SessionClock.TimeFrozen = true;
  KeyInput.InactivityHandler = nullptr;
  ReleaseTimeSlice();
  EXPECT_EQ(clock.lastWaitMs, host::kWaitForever);
}

TEST_F(WaitDeadlineTest, ADueDeadlineThatIsNotServedWaitsATickAtATime) {
  // The loop that owns a due deadline serves it before it waits again; one
  // that does not (here nothing runs the clock) must not spin on it.
  SessionClock.TimeTicks = 1092;
  clock.ticksPerWait = 0;
  ReleaseTimeSlice();
  EXPECT_EQ(clock.lastWaitMs, 0u);
  ReleaseTimeSlice();
  EXPECT_EQ(clock.lastWaitMs, kTickMs);
  ReleaseTimeSlice();
  EXPECT_EQ(clock.lastWaitMs, kTickMs);
  // Served: the next deadline is waited for again.
  SessionTick();
  ReleaseTimeSlice();
  EXPECT_EQ(clock.lastWaitMs, 1092u * kTickMs);
}

std::vector<std::uint32_t> DelayEnds;  // the delay's deadline at each wait
void RecordDelayEnd() { DelayEnds.push_back(KeyInput.waitUntil); }

TEST_F(WaitDeadlineTest, ADelayWaitsForItsEndAndGivesItBack) {
  DelayEnds.clear();
  AddPreWaitHook(&RecordDelayEnd);
  const std::uint32_t start = clock.ticks;
  DoorDelay(200);  // 4 ticks
  ASSERT_EQ(DelayEnds.size(), 4u);
  for (std::uint32_t s : DelayEnds) EXPECT_EQ(s, start + 4);
  EXPECT_EQ(KeyInput.waitUntil, 0u);
  EXPECT_EQ(clock.ticks, start + 4);
}

TEST_F(WaitDeadlineTest, DelayUntilKeyEndsWhenAKeyComes) {
  struct Case {
    const char* name;
    bool keyBefore;        // a key is queued when the wait begins
    int keyAfterWaits;     // a key arrives before the wait after this many, -1 never
    bool result;
    std::uint32_t ticks;   // the wait's length
  } cases[] = {
      {"no key: the whole wait", false, -1, false, 10},
      {"a key during the wait ends it", false, 3, true, 4},
      {"a key already queued does not end it", true, 3, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyInput.RemoteKeyQueue.clear();
    KeyInput.LocalKeyQueue.clear();
    if (c.keyBefore) keyboard.Type("a");
    static int waitsLeft;
    static fakes::FakeKeyboard* kb;
    waitsLeft = c.keyAfterWaits;
    kb = &keyboard;
    AddPreWaitHook([] {
      if (waitsLeft >= 0 && waitsLeft-- == 0) kb->Type("k");
    });
    const std::uint32_t start = clock.ticks;
    EXPECT_EQ(DoorDelayUntilKey(550), c.result);
    EXPECT_EQ(clock.ticks - start, c.ticks);
    EXPECT_EQ(KeyInput.waitUntil, 0u);
    ResetMultitasker();
    ResetWait();
    InitSessionClock();
    InitKeyInput();
  }
}

}  // namespace
