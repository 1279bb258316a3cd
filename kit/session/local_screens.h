// The sysop's screens: the terminal the program runs in, unless the caller
// may be on it, and the node's monitor socket.
#pragma once

#include <string>

struct LocalScreensState {
  bool AttachTerminal = false;  // KitMain: draw the local screen on the terminal the
                                //   program runs in, unless the caller is on it, and
                                //   serve it on the node's monitor socket
  std::string MonitorProblem;   // why the monitor socket was not made, for the log once
                                //   the board's log is known; empty when it was
};

extern LocalScreensState LocalScreens;

void ResetLocalScreens();

// Whether the caller may be on the program's own standard input and output:
// the session is not known to be local, and its port (COM1 until
// DORINFO1.DEF has named another) is set to stdio.
bool CallerMayBeOnStdio();

// The sysop's screens before the first check of the start: the terminal the
// program runs in, unless the caller may be on it, and the node's monitor
// socket. Only when the kit runs as the program (AttachTerminal).
void AttachLocalScreens();

// Once the session's mode and port are known: attaches the terminal when it
// is the sysop's after all, or gives it back untouched when it turned out to
// be the caller's. The monitor socket stays served around the change.
void SettleLocalTerminal();
