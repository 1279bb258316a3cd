// Running another program in the middle of a session: the host's side of the
// program runner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Why a run ended.
enum class RunEnd : std::uint8_t {
  kProgram,  // the program ended (or could not start)
  kHangUp,   // the caller's connection hung up while it ran
  kStop,     // the door is ending (stop answered true)
};

// What ends a run before the program does.
struct ProgramWatch {
  int hangupFd = -1;         // the caller's connection, watched for hang-up and never read; -1 none
  bool (*stop)() = nullptr;  // true once the door is ending; asked again after every SIGHUP,
                             // SIGTERM or SIGINT that arrives while the program runs
  RunEnd ended = RunEnd::kProgram;  // set by RunProgram
};

// How long a program that is asked to end (SIGTERM) has before it is killed.
constexpr unsigned kProgramEndMs = 2000;

// Starts the program at path directly (no shell, no search along PATH, the
// name used as given) with args as its arguments after its name, and waits
// for it to end. The child keeps every descriptor not marked close-on-exec
// (the caller's link among them), starts with SIGPIPE at its default action,
// runs in a process group of its own (the foreground group of the door's
// terminal for the run, when the door had it) and is killed when the door
// dies, with everything it started: a guard process of the door's ends the
// whole group within two seconds of a door killed outright. When watch says the caller hung up or the door is ending, the group
// gets SIGTERM, then SIGKILL after kProgramEndMs if anything of it is left,
// and the run ends with watch->ended telling why. Returns the exit status
// (128 + the signal for a program a signal ended), or -1 when the program
// could not be started or was ended early.
int RunProgram(std::string_view path, const std::vector<std::string>& args,
               ProgramWatch* watch = nullptr);

}  // namespace host
