// The real door run to its end without a session: in a chosen directory,
// with a chosen environment and arguments, its standard input, output and
// error on a pseudo-terminal (the sysop's, or one that may be the caller's)
// or on /dev/null and two pipes. Everything it writes is collected; every
// wait is bounded and the child is killed when it does not end in time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace e2e {

enum class Stdio : std::uint8_t {
  kTerminal,  // standard input, output and error on one pseudo-terminal
  kPipes,     // standard input /dev/null, output and error on two pipes
};

struct ProgramRun {
  std::string program;            // path as given to execve and as argv[0]
  std::vector<std::string> args;  // after argv[0]
  std::string argv0;              // argv[0] when not the program's path
  std::string cwd;
  std::vector<std::string> env;   // the whole environment (sanitizer settings are added)
  Stdio stdio = Stdio::kTerminal;
  int rows = 25, cols = 80;       // the terminal's size
};

struct ProgramResult {
  int code = -1;         // exit status; -1 when killed or ended by a signal
  std::string terminal;  // what reached the pseudo-terminal
  std::string out, err;  // the pipes
};

inline ProgramResult RunProgram(const ProgramRun& r, int timeoutMs = 10000) {
  ProgramResult res;
  std::vector<std::string> env = r.env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (v.starts_with("ASAN_OPTIONS=") || v.starts_with("UBSAN_OPTIONS=")) env.emplace_back(v);
  }
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string argv0 = r.argv0.empty() ? r.program : r.argv0;
  std::vector<std::string> argStore{argv0};
  argStore.insert(argStore.end(), r.args.begin(), r.args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  int master = -1, slave = -1, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (r.stdio == Stdio::kTerminal) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(r.rows);
    ws.ws_col = static_cast<unsigned short>(r.cols);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return res;
    fcntl(master, F_SETFD, FD_CLOEXEC);
  } else if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    return res;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (r.stdio == Stdio::kTerminal) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
    } else {
      int devNull = open("/dev/null", O_RDONLY);
      dup2(devNull, 0);
      dup2(outPipe[1], 1);
      dup2(errPipe[1], 2);
    }
    if (chdir(r.cwd.c_str()) != 0) _exit(97);
    execve(r.program.c_str(), argv.data(), envp.data());
    _exit(98);
  }
  std::vector<std::pair<int, std::string*>> reads;
  if (r.stdio == Stdio::kTerminal) {
    close(slave);
    reads = {{master, &res.terminal}};
  } else {
    close(outPipe[1]);
    close(errPipe[1]);
    reads = {{outPipe[0], &res.out}, {errPipe[0], &res.err}};
  }
  // Reads until every descriptor has reached its end (a terminal's ends
  // with EIO once the child and its copies are gone) or time runs out.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  bool reaped = false;
  while (!reads.empty() && std::chrono::steady_clock::now() < end) {
    std::vector<pollfd> p;
    for (auto& [fd, into] : reads) p.push_back({fd, POLLIN, 0});
    poll(p.data(), p.size(), 50);
    for (std::size_t i = p.size(); i-- > 0;) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        reads[i].second->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(p[i].fd);
        reads.erase(reads.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (!reaped && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
  }
  for (auto& [fd, into] : reads) close(fd);
  while (!reaped && std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    else usleep(10000);
  }
  if (!reaped) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return res;
  }
  res.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return res;
}

}  // namespace e2e
