// The sysop's status bar: the bottom two lines of the local screen.
//
// Written straight into the cell buffer, never sent to the caller. While a
// page 1-9 shows, the door's window is rows 1-23; page 10 switches the bar
// off and gives the door all 25 rows.
#pragma once

#include <cstdint>

#include "util/pstring.h"

struct StatusBarState {
  PString<80> HelpLine1;  // the bar's two help lines (page 9), set by the door
  PString<80> HelpLine2;
};

extern StatusBarState StatusBar;

void ResetStatusBar();

// n 1-10: show page n unless it shows; 11-20: page n-10, always redrawn.
void ShowStatusBar(std::uint8_t n);

// Builds the two lines of page n (1-10), each cut to 80 characters.
void BuildStatusLines(std::uint8_t page, PString<80>& line1, PString<80>& line2);

// The bar's attribute and the blinking "[WANTS CHAT]" mark's, from CONFIG.RA.
std::uint8_t StatusBarAttr();
std::uint8_t ChatMarkAttr();

// The caller's age from the birth date and today's date.
std::uint8_t CallerAge();
