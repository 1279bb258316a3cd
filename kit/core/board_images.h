// The board's images that every layer of the kit reads: CONFIG.RA and
// MODEM.RA as start-up read them, and EXITINFO.BBS with the caller's user
// record. Reading and writing them back belongs to the services
// (ra_config) and the session (drop_files); these are the one instance of
// each.
#pragma once

#include "util/board_config.h"
#include "util/exit_info.h"

extern ConfigRaImage ConfigRa;
extern ModemRaImage ModemRa;
extern ExitInfoImage ExitInfo;
