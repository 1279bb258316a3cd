// The drop files.
#include "kit/session/drop_files.h"

ExitInfoImage ExitInfo;
