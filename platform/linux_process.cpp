// Linux program runs: fork and execv, with a close-on-exec pipe that carries
// the exec failure back, so a program that cannot start is known at once.
//
// The program runs in a process group of its own, so that it and whatever it
// starts can be ended together, with a parent-death signal, so that it does
// not outlive a door that is killed; and a small guard process of the door's
// watches a pipe from the door for as long as the program runs: when the
// door dies without saying the run is over (SIGKILL), the guard ends the
// program's whole group, so that nothing the program started keeps the
// caller's connection open. While it runs the door blocks in one
// ppoll on the child (a pidfd), the caller's connection and the signals that
// end a door: those are blocked everywhere else during the run, so none can
// slip in between a look at the door's state and the wait.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/process.h"

namespace host {
namespace {

constexpr int kFallbackPollMs = 100;  // the wait's step where the kernel has no pidfd
constexpr int kGuardStepMs = 50;       // the guard's look at a group asked to end
constexpr int kGuardSteps = 30;        // 1.5 s of looks, then SIGKILL

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The door's controlling terminal when the door's group is its foreground
// group (the program is then given the terminal for the run); else -1.
int ForegroundTerminal() {
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return -1;
  if (::tcgetpgrp(tty) != ::getpgrp()) {
    ::close(tty);
    return -1;
  }
  return tty;
}

// The run's child, its wait descriptor and the mask to wait with.
struct Child {
  pid_t pid = -1;
  int pidfd = -1;           // readable once the child has ended; -1 without pidfd support
  sigset_t waitMask{};      // the mask outside the run: the ending signals come in only while waiting
  bool reaped = false;
  int status = 0;

  bool Reap(int flags) {
    if (reaped) return true;
    pid_t w;
    do w = ::waitpid(pid, &status, flags);
    while (w < 0 && errno == EINTR);
    reaped = w == pid || (w < 0 && errno == ECHILD);
    return reaped;
  }
};

// Waits for the child or the watch: true when the child has ended.
bool WaitForChildOrWatch(Child& c, ProgramWatch* watch) {
  for (;;) {
    if (c.Reap(WNOHANG)) return true;
    if (watch && watch->stop && watch->stop()) {
      watch->ended = RunEnd::kStop;
      return false;
    }
    pollfd f[2];
    nfds_t n = 0;
    int hangupAt = -1;
    if (c.pidfd >= 0) f[n++] = pollfd{c.pidfd, POLLIN, 0};
    if (watch && watch->hangupFd >= 0) {
      hangupAt = static_cast<int>(n);
      f[n++] = pollfd{watch->hangupFd, POLLRDHUP, 0};  // never POLLIN: the program reads
    }
    timespec step{0, kFallbackPollMs * 1000000L};
    int r = ::ppoll(f, n, c.pidfd >= 0 ? nullptr : &step, &c.waitMask);
    if (r > 0 && hangupAt >= 0 && (f[hangupAt].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
      if (c.Reap(WNOHANG)) return true;
      // A signal that came with the hang-up is the door's end.
      watch->ended = watch->stop && watch->stop() ? RunEnd::kStop : RunEnd::kHangUp;
      return false;
    }
  }
}

// Waits at most ms for the child to end, the ending signals held back.
bool WaitForChild(Child& c, unsigned ms) {
  const std::int64_t end = NowMs() + ms;
  for (;;) {
    if (c.Reap(WNOHANG)) return true;
    std::int64_t left = end - NowMs();
    if (left <= 0) return false;
    if (c.pidfd >= 0 && left > kFallbackPollMs * 10) left = kFallbackPollMs * 10;
    if (c.pidfd < 0 && left > kFallbackPollMs) left = kFallbackPollMs;
    pollfd f{c.pidfd, POLLIN, 0};
    timespec t{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
    ::ppoll(&f, c.pidfd >= 0 ? 1 : 0, &t, nullptr);
  }
}

// The program's group is asked to end, then killed; nothing of it is left.
void EndProgramGroup(Child& c) {
  ::kill(-c.pid, SIGTERM);
  ::kill(-c.pid, SIGCONT);  // a stopped program could not act on it
  if (!WaitForChild(c, kProgramEndMs)) ::kill(-c.pid, SIGKILL);
  c.Reap(0);
  ::kill(-c.pid, SIGKILL);  // whatever the program started and left behind
}

// The guard: reads the door's pipe on descriptor 3 with everything else
// closed (the caller's connection among them) and the end signals ignored.
// A byte means the run is over; the end of the pipe without one means the
// door is gone: the group is asked to end and killed once it has had its
// time, within two seconds of the door. Only async-signal-safe calls.
[[noreturn]] void Guard(pid_t group) {
  char b;
  ssize_t r;
  do r = ::read(3, &b, 1);
  while (r < 0 && errno == EINTR);
  if (r == 1) ::_exit(0);
  ::kill(-group, SIGTERM);
  ::kill(-group, SIGCONT);
  for (int i = 0; i < kGuardSteps && ::kill(-group, 0) == 0; ++i) {
    timespec t{0, kGuardStepMs * 1000000L};
    ::nanosleep(&t, nullptr);
  }
  ::kill(-group, SIGKILL);
  ::_exit(0);
}

struct GuardProcess {
  pid_t pid = -1;
  int pipeFd = -1;  // the write end, close-on-exec: no program the door runs holds it
};

// Starts the guard of the program's group; none when it could not start.
GuardProcess StartGuard(pid_t group) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t guard = ::fork();
  if (guard == 0) {
    ::setpgid(0, 0);  // neither the board's signals to the door's group nor the program's reach it
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGTTOU, SIGTTIN, SIGPIPE}) ::signal(sig, SIG_IGN);
    if (devNull >= 0)
      for (int fd : {0, 1, 2}) ::dup2(devNull, fd);
    ::dup2(pipeFds[0], 3);
    ::close_range(4, ~0U, 0);
    Guard(group);
  }
  if (devNull >= 0) ::close(devNull);
  ::close(pipeFds[0]);
  if (guard < 0) {
    ::close(pipeFds[1]);
    return {};
  }
  return {guard, pipeFds[1]};
}

// Tells the guard the run is over and waits for it to end (at once).
void StopGuard(const GuardProcess& g) {
  if (g.pipeFd < 0) return;
  ssize_t ignored = ::write(g.pipeFd, "x", 1);
  (void)ignored;
  ::close(g.pipeFd);
  pid_t w;
  do w = ::waitpid(g.pid, nullptr, 0);
  while (w < 0 && errno == EINTR);
}

}  // namespace

int RunProgram(std::string_view path, const std::vector<std::string>& args, ProgramWatch* watch) {
  if (watch) watch->ended = RunEnd::kProgram;
  std::string file(path);
  if (file.empty() || file.find('\0') != std::string::npos) return -1;
  // Everything the child needs is built before the fork: after it, only
  // async-signal-safe calls are made.
  std::vector<char*> argv;
  argv.push_back(file.data());
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  const int tty = ForegroundTerminal();
  // The signals that end a door wait for the one ppoll below; SIGTTOU is
  // held back so that the terminal can be handed over and taken back.
  Child c;
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGTTOU}) sigaddset(&held, sig);
  sigset_t outside;
  ::sigprocmask(SIG_BLOCK, &held, &outside);
  c.waitMask = outside;
  const pid_t door = ::getpid();

  c.pid = ::fork();
  if (c.pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    if (tty >= 0) ::close(tty);
    ::sigprocmask(SIG_SETMASK, &outside, nullptr);
    return -1;
  }
  if (c.pid == 0) {
    ::setpgid(0, 0);
    if (tty >= 0) ::tcsetpgrp(tty, ::getpid());
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != door) ::_exit(127);  // the door is already gone
    // The kit ignores SIGPIPE for the link; a program expects the default.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(file.c_str(), argv.data());
    int err = errno;
    ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::setpgid(c.pid, c.pid);  // as the child does, whichever runs first
  const GuardProcess guard = StartGuard(c.pid);
  if (tty >= 0) ::tcsetpgrp(tty, c.pid);
  c.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, c.pid, 0));
  ::close(report[1]);
  int childErr = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &childErr, sizeof childErr);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);

  bool ended = got > 0 ? c.Reap(0) : WaitForChildOrWatch(c, watch);
  if (!ended) EndProgramGroup(c);
  StopGuard(guard);
  if (c.pidfd >= 0) ::close(c.pidfd);
  if (tty >= 0) {
    ::tcsetpgrp(tty, ::getpgrp());
    ::close(tty);
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);

  if (got > 0 || !ended) return -1;  // exec failed (the child's 127 is not the program's)
  if (WIFEXITED(c.status)) return WEXITSTATUS(c.status);
  if (WIFSIGNALED(c.status)) return 128 + WTERMSIG(c.status);
  return -1;
}

}  // namespace host
