// The one reset of the door's own state, beside the kit's ResetKit.
#pragma once

// Every piece of the door's state back as it is at program load: the
// command line's options, the configuration, the page buffer and the open user file, the bar, the
// prompt, the search and the information screen.
void ResetDoor();
