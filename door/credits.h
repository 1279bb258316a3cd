// The hidden credits screen.
#pragma once

// The credits over the list area, held with PressEnter; then the list again.
void CreditsScreen();
