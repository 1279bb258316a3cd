// The bar menu on row 21 and the browse loop that pages through the list.
#pragma once

#include <cstdint>

// Entries of the bar; SECRET is reached only with the key i.
enum BarEntry : int { kNext = 1, kBack, kEnd, kTop, kViewNfo, kSearch, kExit, kSecret };

struct BarState {
  int BarPos = kNext;       // the selected entry, 1 to 8
  bool LastAction = false;  // the last action was BACK: the bar starts on BACK
};

extern BarState Bar;

void ResetBar();

// Runs until the program stops.
[[noreturn]] void BrowseLoop();

// The entry the bar starts on for the page shown.
int StartingEntry();

// Draws the bar for BarPos; on a caller's line below 19200 baud, where the
// local screen shows the bar already, only the entries that change.
void DrawBar();

// Moves BarPos by a key: "K" left, "M" right (both wrap), "i" to SECRET.
void MoveBar(char key);

void NextPage();
void PrevPage();
void LastPage();
void FirstPage();

// Shows the end banner and stops the program.
[[noreturn]] void EndScreen();
