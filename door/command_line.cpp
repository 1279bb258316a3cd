// The command line.
#include "door/command_line.h"

#include <getopt.h>

#include <ostream>
#include <vector>

DoorOptionsState DoorOptions;

void ResetDoorOptions() { DoorOptions = DoorOptionsState{}; }

namespace {

constexpr const char* kProgram = "vok_user";
constexpr const char* kVersion = "0.5";

// Long options without a short form get codes above the character range.
enum : int { kOptHelp = 0x100, kOptVersion };

const option kLongOptions[] = {
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = "";

}  // namespace

// What the door needs and reads, after the options.
constexpr const char* kUsageNotes =
    "\n"
    "The board starts it in the node's directory (the start directory).\n"
    "Files:\n"
    "  VOK_USER.CFG      six lines, in the program's own directory\n"
    "  VOK_USER.ANS/.AVT/.ASC  its screen, in the same directory\n"
    "  CONFIG.RA         in the start directory, else in the RA directory; it\n"
    "                    names the board's system directory, which holds\n"
    "                    MODEM.RA, LANGUAGE.RA and UserOn.BBS\n"
    "  EXITINFO.BBS      the caller, in the start directory (a single-node\n"
    "                    board's: its system directory); written back at exit\n"
    "  DORINFO1.DEF      the caller's COM port\n"
    "  USERS.BBS         in the directory VOK_USER.CFG's first line names\n"
    "  log               the board's log named in CONFIG.RA (a relative name\n"
    "                    beside CONFIG.RA); DOLK.LOG beside the program before\n"
    "                    CONFIG.RA is read\n"
    "Environment:\n"
    "  RA                   the board's system directory\n"
    "  FOSSIL_COM<n>        the caller's connection behind COM<n>: stdio (the\n"
    "                       default), fd:N or a device path; telnet: and utf8:\n"
    "                       in front speak telnet and UTF-8 on it\n"
    "  DOS_DRIVE_<X>        the directory a DOS drive X: in the board's files is\n"
    "  DOLK_SCREEN_FILE     receives the local screen (4000 bytes) on SIGUSR1\n"
    "                       and at exit\n"
    "  DOLK_MONITOR_SOCKET  the sysop monitor's socket (default\n"
    "                       dolk-monitor.sock in the start directory)\n"
    "Exit status: 0, also after a start-up failure (its message is on the local\n"
    "screen or standard error, and in the log); a run-time error's number; 2\n"
    "for a mistake on the command line.\n";

void WriteUsage(std::ostream& os) {
  os << "Usage: " << kProgram << " [OPTION]...\n"
     << "A user-list door: a board starts it for one caller on one node.\n"
     << "\n"
     << "  --help      show this help and end\n"
     << "  --version   show the version and end\n"
     << kUsageNotes;
}

CommandLineResult ReadCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
  ResetDoorOptions();
  // getopt_long keeps its place in globals: start afresh, and print no
  // messages of its own (ours name the program the same way every time).
  optind = 0;
  opterr = 0;
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  for (;;) {
    const int c = getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kOptHelp: DoorOptions.Help = true; break;
      case kOptVersion: DoorOptions.Version = true; break;
      default: {
        const char* bad = optind > 0 && optind <= argc ? args[optind - 1] : "";
        err << kProgram << ": unknown option or missing argument: " << bad << "\n";
        WriteUsage(err);
        return {false, 2};
      }
    }
  }
  if (DoorOptions.Help) {
    WriteUsage(out);
    return {false, 0};
  }
  if (DoorOptions.Version) {
    out << kProgram << " " << kVersion << "\n";
    return {false, 0};
  }
  return {};
}
