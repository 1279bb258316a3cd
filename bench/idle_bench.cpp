// The cost of a door waiting for a key that never comes: DoorReadKey with no
// input for N seconds (default 30, the first argument), on the real host
// layer, once in a local session and once with a caller on a socket pair.
// Reports the CPU time used as a share of one core; the target is below 0.5%.
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench/bench_session.h"
#include "kit/core/multitasker.h"
#include "kit/core/runtime.h"
#include "kit/core/wait.h"
#include "platform/host.h"
#include "util/ticks.h"

namespace {

double Seconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double deadline = 0;
std::uint32_t deadlineTick = 0;

// Ends the wait once the time is up: a pre-wait hook, so it runs on every
// pass of DoorReadKey's loop like the kit's own hooks, and a deadline of
// the waits, so that the wait ends then.
void StopAtDeadline() {
  if (Seconds(CLOCK_MONOTONIC) >= deadline) Halt(0);
}
std::uint32_t EndOfMeasurement() { return deadlineTick; }

double IdleShare(const char* name, int fd, double seconds) {
  bench::StartSession(fd);
  AddPreWaitHook(StopAtDeadline);
  AddDeadlineSource(EndOfMeasurement);
  const double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = CpuSeconds();
  deadline = wall0 + seconds;
  deadlineTick = host::CurrentClock().Ticks() + static_cast<std::uint32_t>(seconds * kTicksPerSecond) + 1;
  try {
    DoorReadKey();
    std::printf("%s: a key arrived, which nobody typed\n", name);
  } catch (const ProgramHalt&) {
  }
  const double wall = Seconds(CLOCK_MONOTONIC) - wall0, cpu = CpuSeconds() - cpu0;
  bench::EndSession();
  ResetMultitasker();
  ResetWait();
  const double share = 100.0 * cpu / wall;
  std::printf("%-8s %6.1f s waiting, %8.4f s CPU: %.3f%% of one core (target < 0.5%%) %s\n", name,
              wall, cpu, share, share < 0.5 ? "ok" : "OVER");
  return share;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: idle_bench [seconds]\n");
    return 2;
  }
  bool ok = IdleShare("local", -1, seconds) < 0.5;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    std::perror("socketpair");
    return 1;
  }
  ok = IdleShare("caller", sv[1], seconds) < 0.5 && ok;
  close(sv[0]);
  close(sv[1]);
  return ok ? 0 : 1;
}
