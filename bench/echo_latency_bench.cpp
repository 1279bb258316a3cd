// Key-to-echo latency over a socket pair: the caller's side types a key on
// one end and waits for it to come back; the door's side reads it with
// DoorReadKey and writes it back with SendString. Reports the round trips
// (the first argument is their number, default 2000); the target for the
// median and the 99th percentile is below 2 ms.
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_session.h"
#include "bench/bench_util.h"
#include "kit/term/link.h"

namespace {

constexpr char kStop = 'Q';

using bench::Now;

// The door: echoes every key until the stop key.
int Door(int fd) {
  bench::StartSession(fd);
  for (;;) {
    char c = DoorReadKey();
    SendString(std::string(1, c));
    if (c == kStop) break;
  }
  WaitOutputSent();
  bench::EndSession();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: echo_latency_bench [round trips]\n");
    return 2;
  }
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    std::perror("socketpair");
    return 1;
  }
  pid_t door = fork();
  if (door < 0) {
    std::perror("fork");
    return 1;
  }
  if (door == 0) {
    close(sv[0]);
    _exit(Door(sv[1]));
  }
  close(sv[1]);
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(rounds));
  // Keys that reach the door as themselves (no sequence, no CR pairing).
  const std::string keys = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < rounds; ++i) {
    char k = keys[static_cast<std::size_t>(i) % keys.size()], back = 0;
    double t0 = Now();
    if (write(sv[0], &k, 1) != 1 || read(sv[0], &back, 1) != 1 || back != k) {
      std::fprintf(stderr, "echo lost at round %d\n", i);
      return 1;
    }
    ms.push_back((Now() - t0) * 1000.0);
  }
  char stop = kStop, back = 0;
  if (write(sv[0], &stop, 1) != 1 || read(sv[0], &back, 1) != 1) return 1;
  int status = 0;
  waitpid(door, &status, 0);
  close(sv[0]);
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
  const double median = at(0.5), p99 = at(0.99);
  std::printf("%d round trips: median %.3f ms, 99%% %.3f ms, max %.3f ms (target < 2 ms) %s\n",
              rounds, median, p99, ms.back(), p99 < 2.0 ? "ok" : "OVER");
  return p99 < 2.0 ? 0 : 1;
}
