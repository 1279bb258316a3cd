// What the macro codes show of the board's files: the message base's counts
// from MsgInfo.Bbs and the user count from the size of Users.Bbs (both in the
// message base directory), and group names from FGROUPS.RA and MGROUPS.RA.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/pstring.h"

// One of the three words of MsgInfo.Bbs (0 total messages, 1 the lowest
// number, 2 the highest); "0" when the file does not open.
String MessageBaseInfo(int which);

// Whole user records in Users.Bbs; "0" when it does not open.
String UserCount();

// The name of group number `group` (from 1) in FGROUPS.RA or MGROUPS.RA,
// looked for in StartDir, then BbsDir; empty when neither opens or the
// record is not there.
String GroupName(std::string_view file, std::uint16_t group);
