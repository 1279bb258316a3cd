// DORINFOx.DEF: thirteen lines (twelve from some boards) that name the board,
// the sysop, the port and the caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "adapters/drop_file.h"

// Reads the lines into session:
//   1 board's name           7, 8 caller's first and last name
//   2, 3 sysop's first and   9 location
//        last name          10 graphics: 0 TTY, 1 or 2 ANSI
//   4 COMn (COM0 local)     11 security level
//   5 baud ("38400 BAUD,N,8,1" or the number alone)
//                           12 minutes left
//   6 network type          13 -1 FOSSIL, 0 internal (often missing)
// A last name equal to the first (one board repeats the first word) is no
// last name. The node comes from the file's name (DorInfoNode). A missing,
// extra or malformed line ends the start-up with its message.
void ParseDorInfo(const DropFileText& text, DropSession& session);

// The node a DORINFO file's name gives, as its case was written, or 0:
// DORINFO1.DEF to DORINFO9.DEF are nodes 1 to 9; DORINFO0.DEF is node 10 and
// DORINFOa.DEF on are 11 on (a lower-case letter after the upper-case
// "DORINFO"); other names hold the node in hexadecimal (DORINFOA.DEF 10,
// dorinfoa.def 10, DORINFO1F.DEF 31).
std::uint8_t DorInfoNode(std::string_view fileName);

// The name a board gives node n's DORINFO file in its hexadecimal form and,
// for nodes from 10, in the digit-and-letter form: where the start directory
// is searched for when the node is known.
std::string DorInfoHexName(std::uint8_t node);
std::string DorInfoLetterName(std::uint8_t node);
