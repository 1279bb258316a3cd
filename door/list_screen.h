// The list screen: one page of users from the page buffer, the page
// indicator, the art line of row 21 and the two list styles' decorations.
// The static frame around them comes from the display file VOK_USER.
//
// Screen positions are 1-based. List rows are 9 (slot 1) to 19 (slot 11),
// columns 5 to 60; style 1's bars stand at columns 3 and 61, rows 9-16.
#pragma once

// Writes one slot's fields on its row, in the current colour.
void DrawListRow(int slot, int row);

// The page indicator on row 20 (unless indicator is false: the pages are
// not counted yet) and rows 9-19 from the page buffer.
void DrawPage(bool indicator = true);

// The page indicator alone: "-= PaGE [n/N] =-" at column 44 of row 20.
void DrawPageIndicator();

// The shaded art line of row 21.
void DrawFooter();

// Both side bars at rest (colour 8).
void DrawSideBars();

// Style 1: a light runs up both bars until a key waits (it is not read).
bool AnimateSideBars();

// Style 2: the title pulses until a key waits (it is not read).
bool AnimateTitle();

// Loads, draws and clears the current page.
void ReloadPage();
