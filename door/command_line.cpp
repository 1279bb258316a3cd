// The command line.
#include "door/command_line.h"

#include <getopt.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/session_adapter.h"
#include "util/number_parse.h"

DoorOptionsState DoorOptions;

void ResetDoorOptions() { DoorOptions = DoorOptionsState{}; }

namespace {

constexpr const char* kProgram = "vok_user";
constexpr const char* kVersion = "0.5";

// Long options without a short form get codes above the character range.
enum : int { kOptHelp = 0x100, kOptVersion, kOptLog, kOptConnect, kOptUtf8, kOptUsers };

const option kLongOptions[] = {
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {"dropfile", required_argument, nullptr, 'D'},
    {"socket", required_argument, nullptr, 'H'},
    {"node", required_argument, nullptr, 'N'},
    {"local", no_argument, nullptr, 'L'},
    {"log", required_argument, nullptr, kOptLog},
    {"connect", required_argument, nullptr, kOptConnect},
    {"utf8", no_argument, nullptr, kOptUtf8},
    {"users", required_argument, nullptr, kOptUsers},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = "D:H:N:L";

// An option's argument that is no value it takes: its message, for the usage.
std::optional<std::string> Mistake(int c, std::string_view arg) {
  switch (c) {
    case 'D':
      if (arg.empty()) return std::string("-D: an empty path names no drop file");
      break;
    case kOptLog:
      if (arg.empty()) return std::string("--log: an empty path names no file");
      break;
    case 'H':
      if (!ParseDecimal(arg, 0, INT_MAX)) return "-H " + std::string(arg) + ": a descriptor number is expected";
      break;
    case 'N':
      if (!ParseDecimal(arg, 1, 255)) return "-N " + std::string(arg) + ": a node from 1 to 255 is expected";
      break;
    case kOptConnect:
      if (!ConnectTargetValid(arg))
        return "--connect " + std::string(arg) + ": HOST:PORT (or PORT on this machine) is expected";
      break;
    default: break;
  }
  return std::nullopt;
}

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
    "                       in front speak telnet and UTF-8 on it, cp437: CP437\n"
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
     << "  -D, --dropfile PATH  the session's drop file: DOOR32.SYS, DOOR.SYS,\n"
     << "                       DORINFOn.DEF or EXITINFO.BBS\n"
     << "  -H, --socket FD      the caller is on descriptor FD, whatever the drop file\n"
     << "                       says\n"
     << "  -N, --node NODE      the node when the drop file names none\n"
     << "  -L, --local          a local session without a caller, to try the door\n"
     << "  --log PATH           write the log to PATH\n"
     << "  --connect HOST:PORT  connect to the board waiting at HOST:PORT (PORT alone:\n"
     << "                       this machine)\n"
     << "  --utf8               the caller's terminal shows UTF-8, on whatever\n"
     << "                       connection (without it, and without utf8: or cp437:\n"
     << "                       in FOSSIL_COM<n>, an ANSI terminal is asked at start)\n"
     << "  --users PATH         read the users from PATH (a directory or a file)\n"
     << "                       instead of the place VOK_USER.CFG's first line names\n"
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
    if (c != '?' && c != ':' && optarg) {
      if (std::optional<std::string> mistake = Mistake(c, optarg)) {
        err << kProgram << ": " << *mistake << "\n";
        WriteUsage(err);
        return {false, 2};
      }
    }
    switch (c) {
      case kOptHelp: DoorOptions.Help = true; break;
      case kOptVersion: DoorOptions.Version = true; break;
      case 'D': DoorOptions.DropFile = optarg; break;
      case 'H': DoorOptions.SocketFd = *ParseDecimal(std::string_view(optarg), 0, INT_MAX); break;
      case 'N': DoorOptions.Node = *ParseDecimal(std::string_view(optarg), 1, 255); break;
      case 'L': DoorOptions.Local = true; break;
      case kOptLog: DoorOptions.LogPath = optarg; break;
      case kOptConnect: DoorOptions.Connect = optarg; break;
      case kOptUtf8: DoorOptions.Utf8 = true; break;
      case kOptUsers: DoorOptions.Users = optarg; break;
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
