// The program runner: another program run in the middle of a session, with
// the board's command-line codes ("*" and a letter) replaced by session data
// and the session handed over and taken back around the run.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "util/pstring.h"

// A command line with its codes replaced.
struct CommandLine {
  String line;                  // at most 255 characters
  std::bitset<255> callerText;  // positions whose characters came from caller text
  bool keepPort = false;        // *H: the link stays open during the run
  bool keepChat = true;         // cleared by *#: the chat request is dropped after the run
};

// Replaces the command-line codes of command.
CommandLine ExpandCommandCodes(std::string_view command);

// The program and its arguments: leading spaces dropped, the program up to
// the first space, the arguments split at spaces after it. Text that came
// from the caller is never split: it stays inside its argument.
struct ProgramCall {
  std::string program;
  std::vector<std::string> args;
};
ProgramCall SplitCommandLine(const CommandLine& cmd);

// Caller text made safe for a command line: control bytes and characters a
// shell or command interpreter would act on are removed.
String CommandSafeText(std::string_view text);

// Runs command (codes replaced) with the session handed over: the drop
// files written before and read back after, the status bar off, the local
// terminal and (unless *H) the link released, the clock frozen. A program
// that cannot be started returns at once. Requires DoorStart done.
void RunCommand(std::string_view command);
