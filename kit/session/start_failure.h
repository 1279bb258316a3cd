// Start-up failures a sysop can see, and the sysop's screens they are seen
// on.
//
// A failure of the start (no board found, an incompatible CONFIG.RA, a drop
// file that does not open, a serial driver that does not answer) shows the
// board's own line on the local screen, and below it a line that says what
// was looked for and where. The local screen is drawn on the terminal the
// program runs in unless the caller may be on that terminal; when no local
// terminal shows the lines, they also go to standard error, unless standard
// error is the caller's link. Each failure is also one log line: in the
// board's log once CONFIG.RA has been read, else in DOLK.LOG beside the
// program. The callers halt afterwards; the exit code stays 0.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

struct StartFailureState {
  std::ostream* ErrorStream = nullptr;  // standard error when the kit runs as the
                                        //   program (KitMain); none in tests unless set
};

extern StartFailureState StartFailure;

void ResetStartFailure();

// Shows a start-up failure: text (the board's line, CP437, without its line
// end) and detail (what was looked for and where; may be empty) each as a
// line on the local screen, then tail (the bells of a driver failure);
// both lines on the error stream as UTF-8 when no local terminal shows them
// and standard error is not the caller's link; text and detail as one log
// line.
void ShowStartFailure(std::string_view text, std::string_view detail, std::string_view tail = {});

// Whether the caller may be on the program's own standard input and output:
// the session is not known to be local, and its port (COM1 until
// DORINFO1.DEF has named another) is set to stdio.
bool CallerMayBeOnStdio();

// The sysop's screens before the first check of the start: the terminal the
// program runs in, unless the caller may be on it, and the node's monitor
// socket. Only when the kit runs as the program (DoorStartInfo.AttachTerminal).
void AttachLocalScreens();

// Once the session's mode and port are known: attaches the terminal when it
// is the sysop's after all, or gives it back untouched when it turned out to
// be the caller's. The monitor socket stays served around the change.
void SettleLocalTerminal();

// What the search for CONFIG.RA found, as the line below " \xfe No BBS
// system detected, halting !" or the incompatible version's line.
std::string BoardSearchDetail();

// The words for a DOS error number ("file not found", "access denied").
std::string DosErrorName(int err);
