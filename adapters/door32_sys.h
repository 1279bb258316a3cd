// DOOR32.SYS: eleven lines that every board of our time writes for a door.
#pragma once

#include "adapters/drop_file.h"

// Reads the lines into session (kind, path and the fields the format has):
//   1 comm type (0 local, 1 serial, 2 telnet)   7 handle (alias)
//   2 comm or socket handle (-1 for none)       8 security level
//   3 baud rate                                 9 minutes left
//   4 the board's software and version         10 emulation: 0 ASCII, 1 ANSI,
//   5 the caller's user number                     2 AVATAR, 3 RIP, 4 ANSI
//   6 real name (falls back to the handle)     11 node
// A missing, extra or malformed line ends the start-up with its message.
void ParseDoor32Sys(const DropFileText& text, DropSession& session);
