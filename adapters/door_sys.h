// DOOR.SYS: the 52-line form (and the older 31-line one) that most boards
// can write.
#pragma once

#include "adapters/drop_file.h"

// The line that holds the caller's password in plain text: it is blanked in
// memory as soon as the file is read and never looked at.
constexpr std::size_t kDoorSysPasswordLine = 14;

// Reads the lines into session. Lines read (the rest are left alone):
//   1 COMn: (COM0: local)   15 security level     32 birth date, or a Julian
//   2 baud rate             16 times called           day number (Mystic)
//   4 node                  17 last call MM/DD/YY  35 sysop's name
//  10 caller's name         18 seconds left        36 alias
//  11 calling from          19 minutes left        39 ANSI in NG mode
//  12 home phone            20 GR, NG or 7E        45 time of last call
//  13 data phone            21 page length         48, 49 KB up/downloaded
//                           26 user number         50 comment
//                           28, 29 up/downloads    52 messages left
// Line 47 is not read: one board writes its posts of today there, not the
// files downloaded today. A missing, extra or malformed line ends the
// start-up with its message.
void ParseDoorSys(DropFileText& text, DropSession& session);
