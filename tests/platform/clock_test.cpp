// The Linux clock's wait: what ends it (input on a watched descriptor, room
// for waiting output, a wake-up from a signal handler, the time given), what
// it learns about the descriptors, and ticks that a wait to their start
// reaches.
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/host.h"

namespace {

double Seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A socket pair, one end watched for the test's life.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv), 0);
    host::WatchDescriptor(sv[0]);
  }
  void TearDown() override {
    host::UnwatchDescriptor(sv[0]);
    close(sv[0]);
    close(sv[1]);
  }
  // How long a wait of at most maxMs took, in seconds.
  static double Waited(unsigned maxMs) {
    const double t0 = Seconds();
    host::LinuxClock().WaitForInput(maxMs);
    return Seconds() - t0;
  }
  int sv[2] = {-1, -1};
};

TEST_F(ClockTest, InputEndsTheWaitAndTheWaitTellsWhoMayRead) {
  ASSERT_EQ(write(sv[1], "k", 1), 1);
  EXPECT_LT(Waited(5000), 2.0);
  EXPECT_TRUE(host::MayRead(sv[0]));
  char c;
  ASSERT_EQ(read(sv[0], &c, 1), 1);
  // Nothing more: the wait runs its time and says so.
  EXPECT_GE(Waited(30), 0.02);
  EXPECT_FALSE(host::MayRead(sv[0]));
  EXPECT_TRUE(host::MayRead(sv[1])) << "a descriptor it did not watch: no verdict";
  // Output leaving makes every reader look again.
  const std::uint64_t epoch = host::ReadinessEpoch();
  host::ExpireReadiness();
  EXPECT_NE(host::ReadinessEpoch(), epoch);
  EXPECT_TRUE(host::MayRead(sv[0]));
}

TEST_F(ClockTest, AWakeUpEndsTheWaitInProgressOrTheNext) {
  host::WakeWaiter();  // before the wait, as a signal just before it would
  EXPECT_LT(Waited(5000), 2.0);
  EXPECT_GE(Waited(30), 0.02) << "the wake-up is used up";
  // From a signal handler during the wait.
  struct sigaction sa{}, old{};
  sa.sa_handler = [](int) { host::WakeWaiter(); };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ASSERT_EQ(sigaction(SIGUSR2, &sa, &old), 0);
  timer_t timer;
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGUSR2;
  ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &ev, &timer), 0);
  itimerspec in{};
  in.it_value.tv_nsec = 50 * 1000000;
  ASSERT_EQ(timer_settime(timer, 0, &in, nullptr), 0);
  EXPECT_LT(Waited(5000), 2.0);
  timer_delete(timer);
  sigaction(SIGUSR2, &old, nullptr);
}

TEST_F(ClockTest, RoomForWaitingOutputEndsTheWait) {
  // Fill the watched end's send buffer, then let the peer take it.
  std::string block(65536, 'o');
  while (write(sv[0], block.data(), block.size()) > 0) {
  }
  host::WatchOutput(sv[0], true);
  EXPECT_GE(Waited(30), 0.02) << "no room: the wait runs its time";
  char buf[65536];
  while (read(sv[1], buf, sizeof buf) > 0) {
  }
  EXPECT_LT(Waited(5000), 2.0);
  host::WatchOutput(sv[0], false);
}

TEST_F(ClockTest, ALimitAskedForHoldsForTheNextWaitOnly) {
  host::LimitNextWait(20);
  EXPECT_LT(Waited(5000), 2.0);
  EXPECT_GE(Waited(40), 0.04);
}

TEST_F(ClockTest, WaitsToATicksStartReachTheTick) {
  // The ticks come from a clock that may lag the wait's a little: waits to
  // the tick's start reach it, with at most a few short ones more.
  host::Clock& clock = host::LinuxClock();
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t next = clock.Ticks() + 1;
    EXPECT_LE(clock.MsUntilTick(next), 100u);
    const double t0 = Seconds();
    int waits = 0;
    while (clock.Ticks() < next && waits < 1000) {
      host::LimitNextWait(clock.MsUntilTick(next));
      clock.WaitForInput(host::kWaitForever);
      ++waits;
    }
    EXPECT_GE(clock.Ticks(), next);
    EXPECT_LE(waits, 20) << "the waits spin";
    EXPECT_LT(Seconds() - t0, 2.0);
  }
  EXPECT_EQ(clock.MsUntilTick(clock.Ticks()), 0u);
}

}  // namespace
