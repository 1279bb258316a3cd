// The drop files the board leaves for the door: EXITINFO.BBS (kept in memory
// as the ExitInfo image), DORINFO1.DEF and UserOn.BBS.
#pragma once

#include "util/exit_info.h"

extern ExitInfoImage ExitInfo;
