// The session clock: minute charges and their warnings, the end of the
// caller's time, carrier loss and the status bar's quick refreshes.
#include "kit/session/session_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/kit/session/session_fixture.h"
#include "tests/support/program_end.h"
#include "tests/support/screen_assert.h"

namespace {

constexpr std::uint32_t kMinute = 1092;

class SessionClockTest : public session_test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    SessionClock.MinuteHandler = DefaultMinuteHandler;
    ExitInfo.User().SetMinutesUsed(10);
    SessionTick();  // the first step only records the tick count
  }
  // Runs one step and tells whether it ended the program, with which code.
  bool TickEnds(int* code = nullptr) {
    const std::optional<int> halt = program_end::HaltCode([] { SessionTick(); });
    if (halt && code) *code = *halt;
    return halt.has_value();
  }
};

TEST_F(SessionClockTest, WarnsAtThreeTwoAndOneAndEndsAtZero) {
  ExitInfo.SetTimeLimit(4);
  struct Step { std::uint16_t left; const char* text; } steps[] = {
      {3, "WARNING -- Time remaining: 3 minutes!\x07\r\n"},
      {2, "WARNING -- Time remaining: 2 minutes!\x07\r\n"},
      {1, "WARNING -- Time remaining: 1 minutes!\x07\r\n"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.left);
    clock.Advance(kMinute - 1);
    EXPECT_FALSE(TickEnds());
    EXPECT_EQ(ExitInfo.TimeLimit(), s.left + 1);  // one tick short of a minute
    clock.Advance(1);
    EXPECT_FALSE(TickEnds());
    EXPECT_EQ(ExitInfo.TimeLimit(), s.left);
    EXPECT_EQ(Output(), s.text);
  }
  clock.Advance(kMinute);
  int code = -1;
  EXPECT_TRUE(TickEnds(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Output(), "Sorry, daily time limit exceeded -- call back tomorrow.\r\n");
  EXPECT_EQ(ExitInfo.TimeLimit(), 0);
  EXPECT_EQ(ExitInfo.User().MinutesUsed(), 14);
}

TEST_F(SessionClockTest, ALongGapChargesEveryMinuteAtOnce) {
  static std::vector<std::uint16_t> calls;
  calls.clear();
  SessionClock.MinuteHandler = [](std::uint16_t m) { calls.push_back(m); };
  ExitInfo.SetTimeLimit(10);
  clock.Advance(3 * kMinute + 5);
  EXPECT_FALSE(TickEnds());
  EXPECT_EQ(calls, (std::vector<std::uint16_t>{9, 8, 7}));
  EXPECT_EQ(ExitInfo.TimeLimit(), 7);
  EXPECT_EQ(ExitInfo.User().MinutesUsed(), 13);
  EXPECT_EQ(SessionClock.TimeTicks, 5);
}

// The warning's output polls keys, which runs the clock again inside the
// handler. The nested steps must not charge the outer step's minutes again,
// and the time left must stop at 0 rather than wrap to 65535.
TEST_F(SessionClockTest, NestedStepsFromTheHandlerNeverChargeBelowZero) {
  static std::vector<std::uint16_t> calls;
  calls.clear();
  SessionClock.MinuteHandler = [](std::uint16_t m) {
    calls.push_back(m);
    SessionTick();
    DoorKeyPressed();
  };
  ExitInfo.SetTimeLimit(2);
  clock.Advance(6 * kMinute);
  EXPECT_TRUE(TickEnds());
  EXPECT_EQ(calls, (std::vector<std::uint16_t>{1, 0}));
  EXPECT_EQ(ExitInfo.TimeLimit(), 0);
  EXPECT_EQ(ExitInfo.User().MinutesUsed(), 12);
  EXPECT_FALSE(SessionClock.deducting);
}

TEST_F(SessionClockTest, AZeroLimitFromTheBoardEndsWithoutWrapping) {
  ExitInfo.SetTimeLimit(0);
  clock.Advance(kMinute);
  EXPECT_TRUE(TickEnds());
  EXPECT_EQ(ExitInfo.TimeLimit(), 0);
}

TEST_F(SessionClockTest, FrozenTimeAndABackwardCountChargeNothing) {
  ExitInfo.SetTimeLimit(30);
  SessionClock.TimeFrozen = true;
  clock.Advance(2 * kMinute);
  SessionTick();
  EXPECT_EQ(ExitInfo.TimeLimit(), 30);
  EXPECT_EQ(InactivityTicks(), 2 * kMinute);  // inactivity still counts
  SessionClock.TimeFrozen = false;
  // The count went back (midnight): that interval is dropped, and counting
  // resumes from the new value.
  clock.ticks = 100;
  SessionTick();
  clock.Advance(kMinute - 1);
  SessionTick();
  EXPECT_EQ(ExitInfo.TimeLimit(), 30);
  clock.Advance(1);
  SessionTick();
  EXPECT_EQ(ExitInfo.TimeLimit(), 29);
}

TEST_F(SessionClockTest, CarrierLossEndsARemoteSessionWithALogLine) {
  ExitInfo.SetTimeLimit(30);
  link.carrier = false;
  EXPECT_FALSE(TickEnds());  // a local session never asks
  Remote();
  int code = -1;
  EXPECT_TRUE(TickEnds(&code));
  EXPECT_EQ(code, 0);
  const std::string log = ReadFile("ra.log");
  ASSERT_GE(log.size(), 15u);
  EXPECT_EQ(log.substr(log.size() - 15), "Carrier lost.\r\n");
}

TEST_F(SessionClockTest, QuickRefreshRewritesTheTimeFieldsInPlace) {
  ExitInfo.SetTimeLimit(30);
  ShowStatusBar(1);
  EXPECT_EQ(screen::RowText(25, 23, 32), "30 mins   ");
  ExitInfo.SetTimeLimit(7);
  ExitInfo.SetWantsChat(true);
  SessionTick();
  EXPECT_EQ(screen::RowText(25, 23, 32), "7 mins    ");
  EXPECT_EQ(screen::RowText(25, 57, 68), "[WANTS CHAT]");
  EXPECT_EQ(screen::AttrAt(57, 25), ChatMarkAttr());

  // Page 4's clock: rewritten once more than a minute of ticks has passed
  // since the last rewrite, not at each change of the minute.
  SessionClock.TimeFrozen = true;  // no charged minute, so no full redraw
  clock.now.hour = 9;
  clock.now.minute = 41;
  ShowStatusBar(4);
  EXPECT_EQ(screen::RowText(24, 68, 80), "[Time:09:41] ");
  clock.Advance(kMinute);  // past ShownClockTick (0) + 1092: the first refresh
  clock.now.minute = 42;
  SessionTick();
  EXPECT_EQ(screen::RowText(24, 68, 79), "[Time:09:42]");
  clock.now.minute = 43;
  clock.Advance(kMinute);
  SessionTick();
  EXPECT_EQ(screen::RowText(24, 68, 79), "[Time:09:42]");
  clock.Advance(1);
  SessionTick();
  EXPECT_EQ(screen::RowText(24, 68, 79), "[Time:09:43]");
}

}  // namespace
