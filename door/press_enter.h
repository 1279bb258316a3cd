// The press-enter prompt that holds the information screen, the search's
// pages and the credits.
#pragma once

struct PressEnterState {
  bool StopFlag = false;  // the last press-enter prompt was ended with S or s
};

extern PressEnterState PressEnterPrompt;

void ResetPressEnter();

// Blinks "-= sMACK eNTER =-" on row 21 until a key waits, reads it and sets
// StopFlag.
void PressEnter();
