// The sysop monitor: `monitor [--read-only] [--list] [NODE | DIR | SOCKET]`
// shows a node's local screen on this terminal and types at its keyboard.
//
// Without a node it lists every door of this user running on the machine
// (the registry of platform/monitor_registry.h: node, caller, time left, as
// each door answers on its socket) and the sysop picks one by its number; a
// number names a node, a directory the doors started there, anything else
// the socket itself. Then the tool's loop around the client side of the
// monitor socket (platform/monitor_client.h): attach, pump the door's screen
// to the local terminal and the sysop's keys to the door until Ctrl-] or the
// end of the session.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/local_terminal.h"
#include "platform/monitor_client.h"
#include "platform/monitor_registry.h"
#include "util/cp437.h"
#include "util/number_parse.h"

namespace {

using namespace host;

constexpr int kStepWaitMs = 55;     // longest wait between two steps of the tool
constexpr int kHelpRow = 26;        // the tool's own line, below the node's 25
constexpr int kAskWaitMs = 1000;    // how long the doors have to say who is on
constexpr int kNameColumns = 35;    // the longest caller's name
constexpr int kMaxTries = 3;        // answers to the question before the tool gives up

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

// UTF-8 text cut to at most cols columns and padded to cols with blanks.
std::string Fit(std::string_view s, int cols) {
  std::string out;
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool lead = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    if (lead && n == cols) break;
    n += lead;
    out += s[i];
  }
  out.append(static_cast<std::size_t>(cols - n), ' ');
  return out;
}

// The caller's name as this terminal shows it: every CP437 byte its glyph,
// so that nothing in a name acts on the terminal.
std::string CallerText(const MonitorStatus& s) { return Cp437ToUtf8(s.caller); }

// The tool's help line on row 26, drawn without disturbing what the local
// terminal knows of the cursor and colours (saved and restored around it).
// A terminal without that row (or narrower than 80) has none: one of fewer
// than 25 rows shows the local terminal's notice of the size needed instead.
void DrawHelpLine(const std::string& text) {
  TerminalSize size = LocalTerminalSize();
  if (size.rows < kHelpRow || size.cols < 80) return;
  WriteOut("\x1b" "7\x1b[26;1H\x1b[0;30;47m" + Fit(text, 80) + "\x1b[0m\x1b" "8");
}

// The name the tool was run by (installed, it is dolk-monitor), for its
// messages.
std::string ProgramName = "monitor";

void Usage() {
  std::fprintf(stderr,
      "usage: %s [--read-only] [--list] [NODE | NODE-DIR | SOCKET]\n"
      "Shows the local screen of the door running on a node and types at its\n"
      "keyboard. Ctrl-] detaches; the session goes on.\n"
      "Without an argument: lists the doors running on this machine and asks\n"
      "which to watch. NODE: the door on that node; NODE-DIR: the door started\n"
      "there (the list when several were). --list: only lists.\n",
      ProgramName.c_str());
}

// One line of the list of doors: its number, node, caller, time left, socket.
std::string DoorLine(std::size_t number, const MonitorDoor& d) {
  char head[32];
  std::snprintf(head, sizeof head, "%4zu  ", number);
  std::string line = head;
  if (!d.answered) return line + Fit("    -  (not answering)", 6 + kNameColumns + 13) + Printable(d.socket);
  char node[16];
  std::snprintf(node, sizeof node, "%4d  ", d.status.node);
  line += d.status.node > 0 ? node : "   -  ";
  line += Fit(CallerText(d.status), kNameColumns);
  char left[24];
  if (d.status.minutesLeft >= 0)
    std::snprintf(left, sizeof left, "  %4d min   ", d.status.minutesLeft);
  else
    std::snprintf(left, sizeof left, "         -   ");
  return line + left + Printable(d.socket);
}

void PrintDoors(const std::vector<MonitorDoor>& doors) {
  std::string out = "   #  Node  " + Fit("Caller", kNameColumns) + "  Time left  Socket\n";
  for (std::size_t i = 0; i < doors.size(); ++i) out += DoorLine(i + 1, doors[i]) + "\n";
  WriteOut(out);
}

// One line from standard input, without its end; nullopt at its end.
std::optional<std::string> ReadLine() {
  std::string line;
  for (;;) {
    char ch = 0;
    ssize_t n = ::read(STDIN_FILENO, &ch, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (ch == '\n') return line;
    if (ch != '\r') line += ch;
  }
}

// The list, and the sysop's choice by its number; nullopt when none.
std::optional<MonitorDoor> PickDoor(const std::vector<MonitorDoor>& doors) {
  PrintDoors(doors);
  for (int tries = 0; tries < kMaxTries; ++tries) {
    const std::string range = doors.size() == 1 ? "1" : "1-" + std::to_string(doors.size());
    WriteOut("Watch which? Type its number (" + range + "; Enter leaves): ");
    std::optional<std::string> answer = ReadLine();
    if (!answer || answer->find_first_not_of(' ') == std::string::npos) return std::nullopt;
    std::string_view a = *answer;
    while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    std::optional<std::size_t> n = ParseDecimal<std::size_t>(a, 1, doors.size());
    if (n) return doors[*n - 1];
    WriteOut("There is no door " + Printable(a) + " in the list.\n");
  }
  return std::nullopt;
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool AllDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// Every socket of the registry: the doors running on this machine.
std::vector<std::string> RegisteredSockets() {
  std::vector<std::string> sockets;
  for (const MonitorRegistryEntry& e : ReadMonitorRegistry(MonitorRegistryDirs())) sockets.push_back(e.socket);
  return sockets;
}

// The door the target names (and the sysop picks, where it names several);
// nullopt with the reason on standard error, or none given when the sysop
// chose none.
std::optional<MonitorDoor> ChooseDoor(const std::string& target, bool listOnly, int& code) {
  code = 1;
  if (!target.empty() && !AllDigits(target) && !IsDirectory(target)) {
    if (listOnly) {
      std::fprintf(stderr, "%s: --list takes a node's number or directory, or nothing\n", ProgramName.c_str());
      return std::nullopt;
    }
    return MonitorDoor{target, false, {}};  // the socket itself
  }
  std::vector<MonitorDoor> doors;
  std::string none;
  if (target.empty()) {
    doors = AskMonitorDoors(RegisteredSockets(), kAskWaitMs);
    none = "no door of yours is running on this machine";
  } else if (AllDigits(target)) {
    const std::optional<int> node = ParseDecimal(target, 1, 0xFFFE);
    for (MonitorDoor& d : AskMonitorDoors(RegisteredSockets(), kAskWaitMs))
      if (node && d.answered && d.status.node == *node) doors.push_back(std::move(d));
    none = "no door of yours is running on node " + target;
  } else {
    doors = AskMonitorDoors(MonitorSocketsIn(target), kAskWaitMs);
    none = "no door is running in " + Printable(target);
  }
  if (doors.empty()) {
    std::fprintf(stderr, "%s: %s\n", ProgramName.c_str(), none.c_str());
    return std::nullopt;
  }
  code = 0;
  if (listOnly) {
    PrintDoors(doors);
    return std::nullopt;
  }
  if (doors.size() == 1 && !target.empty()) return doors[0];
  return PickDoor(doors);
}

int RunMonitor(int argc, char** argv) {
  if (argc > 0 && argv[0] && *argv[0]) {
    std::string_view name = argv[0];
    if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (!name.empty()) ProgramName = Printable(name);
  }
  MonitorConnection c;
  std::string target;
  bool listOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--read-only") {
      c.readOnly = true;
    } else if (a == "--list") {
      listOnly = true;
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
  int code = 0;
  std::optional<MonitorDoor> door = ChooseDoor(target, listOnly, code);
  if (!door) return code;
  const std::string path = door->socket;
  std::string error;
  if (!MonitorConnect(c, path, error)) {
    std::fprintf(stderr, "%s: cannot attach to %s: %s\n", ProgramName.c_str(), Printable(path).c_str(),
                 error.c_str());
    return 1;
  }
  if (!AttachLocalTerminal(STDIN_FILENO, STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: standard input and output must be a terminal\n", ProgramName.c_str());
    MonitorClose(c);
    return 1;
  }
  std::string shown = Printable(path);
  WatchDescriptor(c.fd);
  bool helpDrawn = false;
  MonitorStep step = MonitorStep::kGoOn;
  while (step == MonitorStep::kGoOn) {
    // A new window size draws the screen again, which clears the help line.
    if (ServiceLocalTerminalResize()) helpDrawn = false;
    step = MonitorPump(c, CurrentScreen(), CurrentKeyboard());
    if (c.haveScreen && !helpDrawn) {
      // After the first screen, which clears the terminal; the door's status
      // came before it.
      std::string who = c.haveStatus ? "Node " + std::to_string(c.status.node) + "  " + CallerText(c.status)
                                     : "Monitor";
      WriteOut("\x1b]2;Monitor " + (c.haveStatus ? who : shown) + " - Ctrl-] detaches\x07");
      DrawHelpLine(" " + who + (c.readOnly ? "  (read-only)" : "") + "   Ctrl-] detaches   " + shown);
      helpDrawn = true;
    }
    if (step == MonitorStep::kGoOn) CurrentClock().WaitForInput(kStepWaitMs);
  }
  UnwatchDescriptor(c.fd);
  MonitorClose(c);
  DetachLocalTerminal();
  WriteOut("\x1b[K\r\n");
  if (step == MonitorStep::kDetach)
    std::fprintf(stderr, "%s: detached from %s; the session goes on\n", ProgramName.c_str(), shown.c_str());
  else
    std::fprintf(stderr, "%s: the session on %s has ended\n", ProgramName.c_str(), shown.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunMonitor(argc, argv); }
