// Start-up failures a sysop can see.
//
// A failure of the start (no board found, an incompatible CONFIG.RA, a drop
// file that does not open, a serial driver that does not answer) shows the
// board's own line on the local screen, and below it a line that says what
// was looked for and where. When no local terminal shows the lines, they
// also go to standard error, unless standard error is the caller's link.
// Each failure is also one log line: in the board's log once CONFIG.RA has
// been read, else in DOLK.LOG beside the program. The callers halt
// afterwards; the exit code stays 0.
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

// What the sysop must change after a failure the door has shown in its own
// words (a line on the screens and in the log): the detail on the error
// stream, on the same terms as ShowStartFailure's, and as a log line. The
// caller is not shown it: it is the sysop's to act on.
void TellSysop(std::string_view detail);

// The failure of a path too long for the board's 255-character strings
// (KitDirs.ShowPathTooLong): the start of the path, then its length, what to
// do and the whole path (last, so that the log's line keeps the rest).
void ShowPathTooLong(std::string_view path);

// The words for a DOS error number ("file not found", "access denied").
std::string DosErrorName(int err);
