// The time-slice release with its pre-wait hooks and deadlines, and multitasker detection.
#include "kit/core/multitasker.h"
#include "kit/core/wait.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/core/runtime.h"
#include "kit/core/console.h"
#include "tests/support/fakes.h"

namespace {

// Drives time-slice release and multitasker detection with a fake clock that counts waits. Hooks
// are plain functions without an argument, so they reach the current test's clock through TheClock
// and leave their trace in Calls; SetUp sets the one and clears the other before a test adds
// hooks.
fakes::FakeClock* TheClock = nullptr;
std::string Calls;  // hook runs, each with the clock's wait count at the time

// A different letter makes a different function, and so a separate address for the duplicate
// check.
template <char Name>
void Hook() {
  Calls += Name;
  Calls += std::to_string(TheClock->waits);
}

class MultitaskerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMultitasker();
    ResetWait();
    console::Reset();
    TheClock = &clock;
    Calls.clear();
  }
  fakes::FakeClock clock;
  host::ScopedHost<host::Clock> guard{clock};
};

TEST_F(MultitaskerTest, DetectionGivesTheConsoleBufferAndNoMultitasker) {
  // The second pass shows that detection can be repeated.
  for (int run = 0; run < 2; ++run) {
    Console.directWrites = true;
    Multitasker.VideoSegment = 0xB000;
    Multitasker.DesqviewPresent = true;
    DetectMultitasker();
    EXPECT_EQ(Multitasker.VideoSegment, 0xB800);
    EXPECT_FALSE(Multitasker.DesqviewPresent);
    EXPECT_FALSE(Console.directWrites);
  }
}

TEST_F(MultitaskerTest, ReleaseRunsHooksInOrderBeforeOneWait) {
  ReleaseTimeSlice();
  EXPECT_EQ(clock.waits, 1u);
  EXPECT_EQ(Calls, "");

  AddPreWaitHook(&Hook<'a'>);
  AddPreWaitHook(&Hook<'b'>);
  AddPreWaitHook(&Hook<'a'>);  // already there
  AddPreWaitHook(nullptr);
  ReleaseTimeSlice();
  // Both hooks saw the count 1 left by the first release, so they ran before the second wait.
  EXPECT_EQ(Calls, "a1b1");
  EXPECT_EQ(clock.waits, 2u);
}

TEST_F(MultitaskerTest, TooManyHooksIsARunTimeError) {
  AddPreWaitHook(&Hook<'1'>);
  AddPreWaitHook(&Hook<'2'>);
  AddPreWaitHook(&Hook<'3'>);
  AddPreWaitHook(&Hook<'4'>);
  AddPreWaitHook(&Hook<'5'>);
  AddPreWaitHook(&Hook<'6'>);
  AddPreWaitHook(&Hook<'7'>);
  AddPreWaitHook(&Hook<'8'>);
  EXPECT_THROW(AddPreWaitHook(&Hook<'9'>), RunTimeErrorExit);
  // The list is full at eight, so a repeat must be recognised before the limit is applied.
  AddPreWaitHook(&Hook<'8'>);  // a known hook is still fine
  EXPECT_EQ(Wait.hookCount, 8u);
}

}  // namespace
