// The Linux clock: BIOS-style ticks from the monotonic clock, the local time
// of day, and the blocking wait on watched descriptors.
//
// DOLK_TICK_SCALE (a whole number, 1 to 3600, default 1) makes the ticks run
// that many times faster than real time, so that a test can watch minutes of
// session time (the time limit, inactivity) pass in seconds. Every wait that
// counts ticks (DoorDelay, the session clock) speeds up alike.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "util/ticks.h"

namespace host {
namespace {

struct WatchList {
  std::vector<int> fds;          // descriptors WaitForInput wakes up for
  std::vector<int> outFds;       // descriptors with output waiting to go
  std::vector<int> heldFds;      // watched descriptors whose input is held (HoldInput)
  std::vector<pollfd> polled;    // what the last wait asked and learnt
  std::uint64_t epoch = 1;       // ReadinessEpoch
  bool knowsNothing = true;      // the epoch has no verdict (an expiry, an interrupted wait)
  unsigned limitMs = kWaitForever;  // LimitNextWait
  int wakeRead = -1, wakeWrite = -1;  // the self-pipe of WakeWaiter
};
WatchList watches;
volatile sig_atomic_t wakeRequested = 0;  // WakeWaiter ran since the last wait
volatile int wakeWriteFd = -1;            // the pipe's write end, for the handlers

// The pipe that WakeWaiter writes to, made at the first wait.
void MakeWakePipe() {
  if (watches.wakeRead >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  watches.wakeRead = fds[0];
  watches.wakeWrite = fds[1];
  wakeWriteFd = fds[1];
}

void DrainWakePipe() {
  char buf[64];
  while (::read(watches.wakeRead, buf, sizeof buf) > 0) {
  }
}

void AddPoll(std::vector<pollfd>& p, int fd, short events) {
  for (pollfd& f : p)
    if (f.fd == fd) {
      f.events = static_cast<short>(f.events | events);
      return;
    }
  p.push_back(pollfd{fd, events, 0});
}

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

double Seconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
double MonotonicSeconds() { return Seconds(CLOCK_MONOTONIC); }

// The coarse monotonic clock's resolution in seconds, 0 when it is too
// coarse to count ticks with (or missing).
double CoarseResolution() {
  timespec r{};
  if (clock_getres(CLOCK_MONOTONIC_COARSE, &r) != 0 || r.tv_sec != 0 || r.tv_nsec > 10000000) return 0;
  return static_cast<double>(r.tv_nsec) / 1e9;
}

std::uint64_t sleeps = 0;  // SleepMs calls so far

class LinuxClockImpl final : public Clock {
 public:
  // At real speed the ticks are read from the coarse clock, which costs a
  // fifth of the precise one and is still a few milliseconds against a
  // tick's 55: the kit reads the ticks on every key poll.
  LinuxClockImpl()
      : start_(MonotonicSeconds()), rate_(kTicksPerSecond * TickScale()),
        coarse_(rate_ == kTicksPerSecond ? CoarseResolution() : 0) {}

  std::uint32_t Ticks() override {
    // 18.2 ticks a second (times the scale) from program start; the first
    // reading is 1.
    double elapsed = (coarse_ > 0 ? Seconds(CLOCK_MONOTONIC_COARSE) : MonotonicSeconds()) - start_;
    return elapsed > 0 ? static_cast<std::uint32_t>(elapsed * rate_) + 1 : 1;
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
    ++sleeps;
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
  }

  void WaitForInput(unsigned maxMs) override {
    MakeWakePipe();
    unsigned ms = std::min(maxMs, watches.limitMs);
    watches.limitMs = kWaitForever;
    std::vector<pollfd>& p = watches.polled;
    p.clear();
    if (watches.wakeRead >= 0) p.push_back(pollfd{watches.wakeRead, POLLIN, 0});
    for (int fd : watches.fds) {
      const bool held = std::find(watches.heldFds.begin(), watches.heldFds.end(), fd) != watches.heldFds.end();
      AddPoll(p, fd, held ? 0 : POLLIN);  // a held one still wakes the wait by its hang-up
    }
    for (int fd : watches.outFds) AddPoll(p, fd, POLLOUT);
    // A signal (SIGHUP, SIGTERM, SIGUSR1) ends the wait early, also one that
    // came just before it (through the pipe); the caller looks at its flags
    // on the next poll.
    if (wakeRequested) ms = 0;
    int timeout = ms == kWaitForever || ms > static_cast<unsigned>(INT_MAX) ? -1 : static_cast<int>(ms);
    int r = ::poll(p.data(), p.size(), timeout);
    ++watches.epoch;
    watches.knowsNothing = r < 0;
    wakeRequested = 0;
    // The pipe's byte of a wake-up that interrupted the wait, or came just
    // before it, must not end the next one.
    if (watches.wakeRead >= 0 && (r < 0 || (r > 0 && (p[0].revents & POLLIN)))) DrainWakePipe();
  }

  double TickTime() override {
    const double elapsed = MonotonicSeconds() - start_;
    return elapsed > 0 ? elapsed * rate_ + 1 : 1;
  }

  unsigned MsUntilTick(std::uint32_t tick) override {
    // Tick t begins (t - 1) / rate seconds after the start; a millisecond
    // more, so that the wait never ends just before it.
    // Counting on the coarse clock, two of its steps more: by then it too
    // has passed the tick (it lags by up to a step and a half). Should it
    // lag further, the next waits are of a millisecond until it has.
    if (tick <= Ticks()) return 0;
    double at = start_ + static_cast<double>(tick - 1) / rate_ + 2 * coarse_;
    double left = (at - MonotonicSeconds()) * 1000.0;
    if (left <= 0) return 1;
    return static_cast<unsigned>(std::ceil(left)) + 1;
  }

 private:
  double start_;
  double rate_;    // ticks a second
  double coarse_;  // resolution of the coarse clock the ticks come from; 0: the precise one
};

}  // namespace

void WatchDescriptor(int fd) {
  if (fd < 0) return;
  if (std::find(watches.fds.begin(), watches.fds.end(), fd) == watches.fds.end())
    watches.fds.push_back(fd);
}

void UnwatchDescriptor(int fd) {
  watches.fds.erase(std::remove(watches.fds.begin(), watches.fds.end(), fd), watches.fds.end());
  watches.outFds.erase(std::remove(watches.outFds.begin(), watches.outFds.end(), fd), watches.outFds.end());
  HoldInput(fd, false);
}

void HoldInput(int fd, bool held) {
  auto& h = watches.heldFds;
  auto it = std::find(h.begin(), h.end(), fd);
  if (held && it == h.end() && fd >= 0) h.push_back(fd);
  if (!held && it != h.end()) h.erase(it);
}

void WatchOutput(int fd, bool waiting) {
  if (fd < 0) return;
  auto& o = watches.outFds;
  auto it = std::find(o.begin(), o.end(), fd);
  if (waiting && it == o.end()) o.push_back(fd);
  if (!waiting && it != o.end()) o.erase(it);
}

void LimitNextWait(unsigned ms) { watches.limitMs = std::min(watches.limitMs, ms); }

void WakeWaiter() {
  wakeRequested = 1;
  int fd = wakeWriteFd;
  if (fd >= 0) {
    int saved = errno;  // a handler leaves errno as it found it
    char b = 1;
    ssize_t ignored = ::write(fd, &b, 1);  // a full pipe already wakes the wait
    (void)ignored;
    errno = saved;
  }
}

std::uint64_t ReadinessEpoch() { return watches.epoch; }

bool MayRead(int fd) {
  if (watches.knowsNothing) return true;
  for (const pollfd& f : watches.polled)
    if (f.fd == fd) return (f.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  return true;  // not asked about: no verdict
}

void ExpireReadiness() {
  ++watches.epoch;
  watches.knowsNothing = true;
}

std::uint64_t SleepCount() { return sleeps; }

std::int64_t CoarseMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Clock& LinuxClock() {
  static LinuxClockImpl c;
  return c;
}

}  // namespace host
