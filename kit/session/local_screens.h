// The sysop's screens: the terminal the program runs in, unless the caller
// may be on it, and the node's monitor socket.
#pragma once

#include <string>

struct LocalScreensState {
  bool AttachTerminal = false;  // KitMain: draw the local screen on the terminal the
                                //   program runs in, unless the caller is on it, and
                                //   serve it on the node's monitor socket
  std::string MonitorProblem;   // why the monitor socket was not made (or is not in the
                                //   monitor's list), for the log once the board's log is
                                //   known; empty when it was
};

extern LocalScreensState LocalScreens;

void ResetLocalScreens();

// Whether the caller may be on the program's own standard input and output:
// the session is not known to be local, and its port (COM1 until
// DORINFO1.DEF has named another) is set to stdio.
bool CallerMayBeOnStdio();

// The sysop's terminal before the first check of the start, unless the
// caller may be on it. Only when the kit runs as the program
// (AttachTerminal).
void AttachLocalScreens();

// Once the session's mode, port and node are known: attaches the terminal
// when it is the sysop's after all, or gives it back untouched when it
// turned out to be the caller's; then serves the local screen on the node's
// monitor socket (host::MonitorSocketPath of the node: the node's number in
// its name, so that the doors of several nodes started in one directory
// each have their own) and enters it in the monitor's list of running doors,
// with the node, the caller and the time left as the status a monitor is
// told when it attaches.
void SettleLocalScreens();
