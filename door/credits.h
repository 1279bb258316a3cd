// The press-enter prompt and the hidden credits screen.
#pragma once

struct CreditsState {
  bool StopFlag = false;  // the last press-enter prompt was ended with S or s
};

extern CreditsState Credits;

void ResetCredits();

// Blinks "-= sMACK eNTER =-" on row 21 until a key waits, reads it and sets
// StopFlag.
void PressEnter();

// The credits over the list area, held with PressEnter; then the list again.
void CreditsScreen();
