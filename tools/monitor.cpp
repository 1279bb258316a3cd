// The sysop monitor: `monitor [--read-only] <socket-or-node-dir>` shows a
// node's local screen on this terminal and types at its keyboard.
//
// The tool's loop around the client side of the monitor socket
// (platform/monitor_client.h): attach, then pump the door's screen to the
// local terminal and the sysop's keys to the door until Ctrl-] or the end
// of the session.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/local_terminal.h"
#include "platform/monitor_client.h"

namespace {

using namespace host;

constexpr int kStepWaitMs = 55;  // longest wait between two steps of the tool
constexpr int kHelpRow = 26;     // the tool's own line, below the node's 25

void WriteOut(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t w = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

// The path with control characters left out, safe to show in a terminal.
std::string Printable(std::string_view s) {
  std::string out;
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) out += ch;
  return out;
}

// The tool's help line on row 26, drawn without disturbing what the local
// terminal knows of the cursor and colours (saved and restored around it).
// A terminal without that row (or narrower than 80) has none: one of fewer
// than 25 rows shows the local terminal's notice of the size needed instead.
void DrawHelpLine(const std::string& text) {
  TerminalSize size = LocalTerminalSize();
  if (size.rows < kHelpRow || size.cols < 80) return;
  std::string line = text.substr(0, 80);
  line.resize(80, ' ');
  WriteOut("\x1b" "7\x1b[26;1H\x1b[0;30;47m" + line + "\x1b[0m\x1b" "8");
}

void Usage() {
  std::fputs(
      "usage: monitor [--read-only] <socket-or-node-dir>\n"
      "Shows the local screen of the door running on a node and types at its\n"
      "keyboard. Ctrl-] detaches; the session goes on.\n",
      stderr);
}

int RunMonitor(int argc, char** argv) {
  MonitorConnection c;
  std::string target;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--read-only") {
      c.readOnly = true;
    } else if (a == "-h" || a == "--help") {
      Usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      Usage();
      return 2;
    } else if (target.empty()) {
      target = a;
    } else {
      Usage();
      return 2;
    }
  }
  if (target.empty()) {
    Usage();
    return 2;
  }
  // A node's directory names the node socket in it.
  std::string path = target;
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::vector<std::string> sockets = MonitorSocketsIn(target);
    if (sockets.size() != 1) {
      std::fprintf(stderr, "monitor: %s in %s: name the socket\n",
                   sockets.empty() ? "no node's socket" : "several nodes' sockets", Printable(target).c_str());
      return 1;
    }
    path = sockets[0];
  }
  std::string error;
  if (!MonitorConnect(c, path, error)) {
    std::fprintf(stderr, "monitor: cannot attach to %s: %s\n", Printable(path).c_str(),
                 error.c_str());
    return 1;
  }
  if (!AttachLocalTerminal(STDIN_FILENO, STDOUT_FILENO)) {
    std::fputs("monitor: standard input and output must be a terminal\n", stderr);
    MonitorClose(c);
    return 1;
  }
  std::string shown = Printable(path);
  std::string help = " Monitor " + shown + (c.readOnly ? "  (read-only)" : "") +
                     "   Ctrl-] detaches";
  WriteOut("\x1b]2;Monitor " + shown + " - Ctrl-] detaches\x07");
  WatchDescriptor(c.fd);
  bool helpDrawn = false;
  MonitorStep step = MonitorStep::kGoOn;
  while (step == MonitorStep::kGoOn) {
    // A new window size draws the screen again, which clears the help line.
    if (ServiceLocalTerminalResize()) helpDrawn = false;
    step = MonitorPump(c, CurrentScreen(), CurrentKeyboard());
    if (c.haveScreen && !helpDrawn) {
      DrawHelpLine(help);  // after the first screen, which clears the terminal
      helpDrawn = true;
    }
    if (step == MonitorStep::kGoOn) CurrentClock().WaitForInput(kStepWaitMs);
  }
  UnwatchDescriptor(c.fd);
  MonitorClose(c);
  DetachLocalTerminal();
  WriteOut("\x1b[K\r\n");
  if (step == MonitorStep::kDetach)
    std::fprintf(stderr, "monitor: detached from %s; the session goes on\n", shown.c_str());
  else
    std::fprintf(stderr, "monitor: the session on %s has ended\n", shown.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunMonitor(argc, argv); }
