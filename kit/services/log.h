// The board's log: one line per event, in the board's own layout.
#pragma once

#include <string>
#include <string_view>

struct LogState {
  std::string Path;  // the log named on the command line, any length; empty for none
  // Another board's session, whose log no Remote Access board reads: the
  // line keeps its layout, with this tag for "RA" (the board's kind), in
  // UTF-8 with LF line ends so that tail and less show it right. Empty:
  // the Remote Access line, in CP437 with CR LF.
  std::string BoardTag;
};

extern LogState KitLog;

void ResetLog();

// The file the next line goes to: the command line's log, else CONFIG.RA's
// log name, with "*N" replaced by the node number; DOLK.LOG in the program's
// directory when both are empty. A relative name in CONFIG.RA is taken from
// the directory CONFIG.RA was read from (the board's), not the node
// directory the door runs in.
std::string LogFilePath();

// Appends one line to the log. Failures are not reported.
void WriteLog(std::string_view text);
