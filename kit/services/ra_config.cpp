// The board's configuration images.
#include "kit/services/ra_config.h"

ConfigRaImage ConfigRa;
ModemRaImage ModemRa;
RaConfigState RaConfig;
