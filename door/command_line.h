// The program's command line, read with getopt_long before anything starts.
//
// Options are given in one table (command_line.cpp); each either asks for an
// answer that ends the program at once (--help, --version) or sets a field
// of DoorOptions for start-up to use. An unknown option, or one missing its
// argument, prints the usage on standard error and ends with status 2.
#pragma once

#include <iosfwd>
#include <string>

struct DoorOptionsState {
  bool Help = false;     // --help: print the usage and end
  bool Version = false;  // --version: print the version and end
  std::string DropFile;  // -D, --dropfile PATH: the session's drop file
  int SocketFd = -1;     // -H, --socket FD: the caller's descriptor, -1 for none
  int Node = 0;          // -N, --node NODE: 1-255 when the drop file names none; 0 unset
  bool Local = false;    // -L, --local: a local session without a caller
  std::string LogPath;   // --log PATH: the log file
  std::string Connect;   // --connect HOST:PORT: the board to connect back to
  bool Utf8 = false;     // --utf8: the caller's terminal shows UTF-8, whatever the connection
  std::string Users;     // --users PATH: the user base, in place of VOK_USER.CFG's line 1
};

extern DoorOptionsState DoorOptions;

void ResetDoorOptions();

// The outcome of reading the command line.
struct CommandLineResult {
  bool run = true;  // false: the program ends with exitCode, nothing started
  int exitCode = 0;
};

// Reads argv into DoorOptions. --help and --version write to out and end
// with 0; a mistake writes its message and the usage to err and ends with 2.
CommandLineResult ReadCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

// The usage text, ending in a line end.
void WriteUsage(std::ostream& os);
