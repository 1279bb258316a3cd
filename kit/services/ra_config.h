// The board's configuration files, CONFIG.RA and MODEM.RA, read once into
// images that the rest of the kit reads field by field.
#pragma once

#include "util/board_config.h"
#include "util/pstring.h"

extern ConfigRaImage ConfigRa;
extern ModemRaImage ModemRa;

struct RaConfigState {
  String BbsDir;              // the board's system directory: empty or ending in a separator
  bool ConfigLoaded = false;  // CONFIG.RA was read
};

extern RaConfigState RaConfig;
