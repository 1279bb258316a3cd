// Running another program in the middle of a session: the host's side of the
// program runner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// Starts the program at path directly (no shell, no search along PATH, the
// name used as given) with args as its arguments after its name, and waits
// for it to end. The child keeps every descriptor not marked close-on-exec
// (the caller's link among them) and starts with SIGPIPE at its default
// action. Returns the exit status (128 + the signal for a program a signal
// ended), or -1 when the program could not be started.
int RunProgram(std::string_view path, const std::vector<std::string>& args);

}  // namespace host
