// The sysop monitor program as the tests run it: on a pseudo-terminal of
// the given size with its arguments (and the registry directory, when one
// is given), its drawing read back without blocking.
#pragma once

#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace monitor_test {

// The monitor started; its pid, and the pseudo-terminal's master in master.
inline pid_t StartMonitor(const std::vector<std::string>& args, int rows, int cols, int& master,
                          const std::string& registry = "") {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  const pid_t tool = forkpty(&master, nullptr, nullptr, &ws);
  if (tool == 0) {
    std::vector<std::string> words = {"monitor"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (!registry.empty()) setenv("DOLK_MONITOR_REGISTRY", registry.c_str(), 1);
    execv((std::string(DOLK_BINARY_DIR) + "/monitor").c_str(), argv.data());
    _exit(127);
  }
  return tool;
}

// Adds what the monitor drew since the last call to shown, without blocking.
inline void ReadMonitor(int master, std::string& shown) {
  pollfd p{master, POLLIN, 0};
  char buf[4096];
  ssize_t n;
  while (poll(&p, 1, 0) == 1 && (n = read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<std::size_t>(n));
}

}  // namespace monitor_test
