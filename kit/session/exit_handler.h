// The exit path: ExitHandler, which runs exactly once however the program
// ends (kit_main.h) and hands the board back its drop file, its line and its
// node files; the signals that end a session; run-time error lines.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

struct ExitState {
  int ExitCode = 0;                    // the code the program ends with
  bool ErrorAddressSet = false;        // the end is a run-time error
  std::uint32_t ErrorAddress = 0;      // its call site's offset inside the program image
  bool HandlerRunning = false;         // ExitHandler has started (it runs once)
  bool HandlerDone = false;
};

extern ExitState KitExit;

// Flags the signal handlers set; nothing else runs inside a handler. The
// session clock looks at them on its next step (CheckSignals).
struct KitSignalState {
  volatile std::sig_atomic_t Hangup = 0;     // SIGHUP: the caller's line is gone
  volatile std::sig_atomic_t Terminate = 0;  // SIGTERM or SIGINT: its number
};

extern KitSignalState KitSignals;

void ResetExitState();

// Installs the handlers of SIGHUP, SIGTERM and SIGINT (and unblocks them)
// and ignores SIGPIPE. The program's first step: a signal that comes before
// is only a flag, looked at from the first clock step on.
void InstallKitSignals();

// Ends the session when a signal arrived since the last step: "Carrier
// lost." for SIGHUP, "Terminated by signal SIGTERM." (or SIGINT) for the
// others, then a halt with exit code 0.
void CheckSignals();

// The exit steps: bar blanked, run-time error logged, link drained and
// released, language file closed, EXITINFO.BBS written back, standard
// output given back to the console, UserDoes erased, back to LoadDir. A halt
// or run-time error raised by a step ends only that step; the code of the
// end already under way is kept (a run-time error of a step replaces a 0).
// Runs once; later calls do nothing.
void ExitHandler();

// The log line of a run-time error, e.g. "Runtime error 106 at 0001:2A3C
// within door, back to the BBS."
std::string RunTimeErrorText(int code, std::uint32_t address);
