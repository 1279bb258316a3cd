// Session flags shared by the whole kit: whether the kit is active, whether
// a caller is on a line, and which node and port the session has.
#pragma once

#include <cstdint>

struct SessionState {
  bool KitActive = false;      // set once by DoorStart; kit mode from then on
  bool LocalMode = false;      // no caller on a line (baud rate 0)
  std::uint8_t NodeNumber = 1; // the board's line this caller is on
  bool NodeKnown = false;      // start-up found the caller's UserOn.BBS record
  std::uint8_t ComPort = 0;    // port from DORINFO1.DEF, 1 for COM1
  bool ExitInfoLoaded = false; // the ExitInfo image holds the session's caller (EXITINFO.BBS
                               //   read, or another board's drop file)
  bool AdapterSession = false; // the session came from another board's drop file
                               //   through a board adapter: none of Remote Access's
                               //   own files (EXITINFO.BBS, UserOn.BBS, node files,
                               //   languages) are read or written
};

extern SessionState Session;

// Back to the state at program load.
void ResetSessionState();

// The port the session uses, or will use: COM1 (0) until DORINFO1.DEF names
// one.
std::uint16_t SessionPort();
// Whether the session is known to be local, or known to have a caller on a
// line: both false until the ExitInfo image holds the caller.
bool SessionKnownLocal();
bool SessionKnownRemote();
