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
enum : int { kOptHelp = 0x100, kOptVersion, kOptUsers };

const option kLongOptions[] = {
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {"users", required_argument, nullptr, kOptUsers},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = "";

}  // namespace

void WriteUsage(std::ostream& os) {
  os << "Usage: " << kProgram << " [OPTION]...\n"
     << "A user-list door: a board starts it for one caller on one node.\n"
     << "\n"
     << "  --help      show this help and end\n"
     << "  --version   show the version and end\n"
     << "  --users PATH\n"
     << "              read the users from PATH (a directory or a file) instead of\n"
     << "              the place the first line of VOK_USER.CFG names\n";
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
