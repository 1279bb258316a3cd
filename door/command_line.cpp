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

// Turns the program's arguments into the global DoorOptions and tells the caller whether to go on.
// ReadCommandLine resets that state, looks for -? by itself, then lets getopt_long hand over one
// option code at a time. An option's argument passes through Mistake before the switch stores it,
// so the conversions in the switch rely on the ranges checked there. Help and version are only
// noted during the loop and answered after it, while a mistake ends the reading at once with
// status 2. WriteUsage builds the help from the option table and the fixed notes.
DoorOptionsState DoorOptions;

// Assigning a fresh value brings back the defaults that mean "not given", such as -1 for SocketFd
// and 0 for Node, so a second reading inherits nothing from the first.
void ResetDoorOptions() { DoorOptions = DoorOptionsState{}; }

namespace {

constexpr const char* kProgram = "vok_user";
constexpr const char* kVersion = "0.5";

// Long options without a short form get codes above the character range.
enum : int { kOptHelp = 0x100, kOptVersion, kOptLog, kOptConnect, kOptUtf8, kOptUsers };

// With a null flag pointer getopt_long returns the last column, so a long option that shares its
// letter with a short one lands in the same case. Unique prefixes are accepted too: --drop means
// --dropfile, but --lo fits both --local and --log and is refused, so a new name can make a prefix
// ambiguous. The all-zero row ends the table.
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
// A colon after a letter means that it takes an argument, and must agree with required_argument in
// the long table. With no colon in front of the string, a missing argument comes back as '?', just
// like an unknown option.
constexpr const char* kShortOptions = "hVD:H:N:L";

// The usage's lines of the options, in the order shown; the manual page
// and the README's table of options say the same (a test compares them).
struct OptionHelp {
  // Up to 19 characters leave room for the text on the same line; a longer form puts its text on
  // the next one.
  const char* forms;  // as typed, with the argument's name
  // Written without line breaks, because WriteUsage wraps it and would count a line end as an
  // ordinary character.
  const char* text;   // what it does
};
constexpr OptionHelp kOptionHelp[] = {
    {"-h, -?, --help", "show this help and end"},
    {"-V, --version", "show the version and end"},
    {"-D, --dropfile PATH", "the session's drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or EXITINFO.BBS), or "
                            "the directory that holds it"},
    {"-H, --socket FD", "the caller is on descriptor FD, whatever the drop file says"},
    {"-N, --node NODE", "the node when the drop file names none"},
    {"-L, --local", "a local session without a caller, to try the door"},
    {"--log PATH", "write the log to PATH"},
    {"--connect HOST:PORT", "connect to the board waiting at HOST:PORT (PORT alone: this machine)"},
    {"--utf8", "the caller's terminal shows UTF-8, on whatever connection (without it, and without utf8: or cp437: in FOSSIL_COM<n>, an ANSI terminal is asked at start)"},
    {"--users PATH", "read the users from PATH (a directory or a file) instead of the place VOK_USER.CFG's "
                     "first line names"},
};

// An option's argument that is no value it takes: its message, for the usage.
std::optional<std::string> Mistake(int c, std::string_view arg) {
  // Codes without a case here have no check and give no message.
  switch (c) {
    case 'D':
      // An empty DropFile is also the default, so storing an empty argument would look the same as
      // leaving the option out.
      if (arg.empty()) return std::string("-D: an empty path names no drop file");
      break;
    case kOptLog:
      if (arg.empty()) return std::string("--log: an empty path names no file");
      break;
    case 'H':
      // Zero is a valid descriptor; negative numbers are refused, which keeps -1 free to mean
      // none.
      if (!ParseDecimal(arg, 0, INT_MAX)) return "-H " + std::string(arg) + ": a descriptor number is expected";
      break;
    case 'N':
      // The range starts at 1 because a Node of 0 means unset: both -N 0 and -N 256 are mistakes.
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
    "  VOK_USER.CFG      six lines (a seventh names the user base's kind), in\n"
    "                    the program's own directory\n"
    "  VOK_USER.ANS/.AVT/.ASC  its screen, in the same directory\n"
    "  CONFIG.RA         in the start directory, else in the RA directory; it\n"
    "                    names the board's system directory, which holds\n"
    "                    MODEM.RA, LANGUAGE.RA and UserOn.BBS\n"
    "  EXITINFO.BBS      the caller, in the start directory (a single-node\n"
    "                    board's: its system directory); written back at exit\n"
    "  DORINFO1.DEF      the caller's COM port\n"
    "  DOOR32.SYS, DOOR.SYS, DORINFOn.DEF\n"
    "                    another board's drop file, in the start directory or\n"
    "                    where -D names it, when there is no CONFIG.RA\n"
    "  USERS.BBS         in the directory VOK_USER.CFG's first line names; or\n"
    "                    the user base of a Synchronet, ENiGMA, Mystic board,\n"
    "                    or a table, that line 1 (or --users) names\n"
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
    "                       dolk-monitor-<node>.sock in the start directory)\n"
    "  FOSSIL_STALL_SECONDS how long output may stand still before the caller\n"
    "                       counts as gone (default 30)\n"
    "Exit status: 0, also after a start-up failure (its message is on the local\n"
    "screen or standard error, and in the log); a run-time error's number; 2\n"
    "for a mistake on the command line.\n";

void WriteUsage(std::ostream& os) {
  constexpr std::size_t kTextColumn = 23, kWidth = 79;
  os << "Usage: " << kProgram << " [OPTION]...\n"
     << "A user-list door: a board starts it for one caller on one node.\n"
     << "\n";
  for (const OptionHelp& h : kOptionHelp) {
    std::string line = "  " + std::string(h.forms);
    // The indent of two and a gap of at least two must fit in 23 columns. "-D, --dropfile PATH"
    // has 19 characters, so the line is 21 long and gets exactly two spaces.
    line += line.size() + 2 <= kTextColumn ? std::string(kTextColumn - line.size(), ' ')
                                           : "\n" + std::string(kTextColumn, ' ');
    // The text broken at spaces to fit the width.
    std::string_view text = h.text;
    // Counts from the last line end, if there is one; either way the text starts at column 23,
    // which leaves 79 - 23 = 56 characters for it.
    std::size_t column = line.size() - (line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1);
    while (!text.empty()) {
      std::size_t room = kWidth - column, cut = text.size();
      if (cut > room) {
        // The search includes index room itself, so a piece of exactly 56 characters followed by a
        // space still fits whole.
        cut = text.rfind(' ', room);
        // A word longer than the room is cut hard. Without this a cut of 0 would remove nothing
        // and the loop would not end.
        if (cut == std::string_view::npos || cut == 0) cut = std::min(text.size(), room);
      }
      line += text.substr(0, cut);
      text.remove_prefix(cut);
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      if (!text.empty()) {
        line += "\n" + std::string(kTextColumn, ' ');
        column = kTextColumn;
      }
    }
    os << line << "\n";
  }
  os << kUsageNotes;
}

CommandLineResult ReadCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
  ResetDoorOptions();
  // getopt_long keeps its place in globals: start afresh, and print no
  // messages of its own (ours name the program the same way every time).
  optind = 0;
  opterr = 0;
  // getopt_long may reorder the pointers it is given, so it works on a copy and argv keeps its
  // order. The strings themselves are shared, not copied.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  // -? asks for the help as -h does (getopt answers '?' for every mistake,
  // so it is looked for by itself).
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
    if (std::string_view(argv[i]) == "-?") DoorOptions.Help = true;
  // Answered before getopt_long runs, so -? shows the help with status 0 even beside an invalid
  // option.
  if (DoorOptions.Help) {
    WriteUsage(out);
    return {false, 0};
  }
  for (;;) {
    const int c = getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    // optarg is null for options that take no argument, and '?' reports a failure whose message
    // comes from the switch's default case.
    if (c != '?' && c != ':' && optarg) {
      if (std::optional<std::string> mistake = Mistake(c, optarg)) {
        err << kProgram << ": " << *mistake << "\n";
        WriteUsage(err);
        return {false, 2};
      }
    }
    switch (c) {
      case 'h':
      case kOptHelp: DoorOptions.Help = true; break;
      case 'V':
      case kOptVersion: DoorOptions.Version = true; break;
      case 'D': DoorOptions.DropFile = optarg; break;
      // The dereference relies on Mistake having accepted the same text with the same limits;
      // change both ranges together, here and for the node.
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
  // Reached only when no option was a mistake: -h -N 0 ends with status 2, not with the help's 0.
  // Help wins when --version is given as well.
  if (DoorOptions.Help) {
    WriteUsage(out);
    return {false, 0};
  }
  if (DoorOptions.Version) {
    out << kProgram << " " << kVersion << "\n";
    return {false, 0};
  }
  // The default result has run set, so start-up goes on with the options now in DoorOptions.
  return {};
}
