// The one instance of each board image.
#include "kit/core/board_images.h"

ConfigRaImage ConfigRa;
ModemRaImage ModemRa;
ExitInfoImage ExitInfo;
