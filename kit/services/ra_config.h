// The board's configuration files, CONFIG.RA and MODEM.RA, read once into
// images that the rest of the kit reads field by field.
#pragma once

#include "util/board_config.h"

extern ConfigRaImage ConfigRa;
extern ModemRaImage ModemRa;
