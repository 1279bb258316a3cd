// The Linux clock: BIOS-style ticks from the monotonic clock, the local time
// of day, and the blocking wait on watched descriptors.
//
// DOLK_TICK_SCALE (a whole number, 1 to 3600, default 1) makes the ticks run
// that many times faster than real time, so that a test can watch minutes of
// session time (the time limit, inactivity) pass in seconds. Every wait that
// counts ticks (DoorDelay, the session clock) speeds up alike.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "util/ticks.h"

namespace host {
namespace {

struct WatchList {
  std::vector<int> fds;  // descriptors WaitForInput wakes up for
};
WatchList watches;

constexpr long kMaxTickScale = 3600;

// The tick speed-up from DOLK_TICK_SCALE; anything but a whole number in
// range leaves real time.
double TickScale() {
  std::optional<std::string> v = GetEnv("DOLK_TICK_SCALE");
  if (!v || v->empty() || v->size() > 4) return 1.0;
  long n = 0;
  for (char c : *v) {
    if (c < '0' || c > '9') return 1.0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= kMaxTickScale ? static_cast<double>(n) : 1.0;
}

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class LinuxClockImpl final : public Clock {
 public:
  LinuxClockImpl() : start_(MonotonicSeconds()), rate_(kTicksPerSecond * TickScale()) {}

  std::uint32_t Ticks() override {
    // 18.2 ticks a second (times the scale) from program start; the first
    // reading is 1.
    double elapsed = MonotonicSeconds() - start_;
    return static_cast<std::uint32_t>(elapsed * rate_) + 1;
  }

  LocalTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    LocalTime r;
    r.year = t.tm_year + 1900;
    r.month = t.tm_mon + 1;
    r.day = t.tm_mday;
    r.dayOfWeek = t.tm_wday;
    r.hour = t.tm_hour;
    r.minute = t.tm_min;
    r.second = t.tm_sec;
    r.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return r;
  }

  void SleepMs(unsigned ms) override {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
  }

  void WaitForInput(unsigned maxMs) override {
    std::vector<pollfd> p;
    p.reserve(watches.fds.size());
    for (int fd : watches.fds) p.push_back(pollfd{fd, POLLIN, 0});
    // A signal (SIGHUP, SIGTERM, SIGUSR1) ends the wait early; the caller
    // looks at its flags on the next poll.
    poll(p.data(), p.size(), static_cast<int>(maxMs));
  }

 private:
  double start_;
  double rate_;  // ticks a second
};

}  // namespace

void WatchDescriptor(int fd) {
  if (fd < 0) return;
  if (std::find(watches.fds.begin(), watches.fds.end(), fd) == watches.fds.end())
    watches.fds.push_back(fd);
}

void UnwatchDescriptor(int fd) {
  watches.fds.erase(std::remove(watches.fds.begin(), watches.fds.end(), fd), watches.fds.end());
}

Clock& LinuxClock() {
  static LinuxClockImpl c;
  return c;
}

}  // namespace host
