// record_args: the child program of the program runner's tests. Writes what
// it was started with to the file RECORD_ARGS_OUT names, one "key=value" a
// line: cwd, each arg, sigpipe (default or ignored), fd<N> (open or closed)
// for the descriptor RECORD_ARGS_FD names, and each env entry. When
// RECORD_ARGS_MINUTES is set, writes it as the minutes left (offset 1293)
// into the EXITINFO.BBS that RECORD_ARGS_EXITINFO names.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  const char* out = std::getenv("RECORD_ARGS_OUT");
  if (!out) return 2;
  // Asked before the record file takes the lowest free descriptor.
  const char* fd = std::getenv("RECORD_ARGS_FD");
  bool fdOpen = fd && fcntl(std::atoi(fd), F_GETFD) != -1;
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  char cwd[4096];
  f << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
  for (int i = 1; i < argc; ++i) f << "arg=" << argv[i] << "\n";
  struct sigaction sa{};
  sigaction(SIGPIPE, nullptr, &sa);
  f << "sigpipe=" << (sa.sa_handler == SIG_IGN ? "ignored" : "default") << "\n";
  if (fd) f << "fd" << fd << "=" << (fdOpen ? "open" : "closed") << "\n";
  for (char** e = environ; *e; ++e) f << "env=" << *e << "\n";
  f.close();

  const char* minutes = std::getenv("RECORD_ARGS_MINUTES");
  const char* exitInfo = std::getenv("RECORD_ARGS_EXITINFO");
  if (minutes && exitInfo) {
    std::fstream x(exitInfo, std::ios::binary | std::ios::in | std::ios::out);
    if (!x) return 3;
    int m = std::atoi(minutes);
    char le[2] = {static_cast<char>(m & 0xFF), static_cast<char>((m >> 8) & 0xFF)};
    x.seekp(1293);
    x.write(le, 2);
  }
  const char* status = std::getenv("RECORD_ARGS_STATUS");
  return status ? std::atoi(status) : 0;
}
