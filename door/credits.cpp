// The hidden credits screen.
#include "door/credits.h"

#include "door/door_text.h"
#include "door/list_screen.h"
#include "door/press_enter.h"
#include "door/search.h"
#include "kit/session/key_input.h"
#include "kit/term/remote_sequences.h"
#include "util/text.h"

namespace {

// Paints fixed text over the list rows, holds it with PressEnter, then has ReloadPage put the
// current page back.
void At(int x, int y, const char* text) {
  DoorGotoXY(x, y);
  WriteText(text);
}

}  // namespace

void CreditsScreen() {
  for (int y = 9; y <= 19; ++y) BlankAt(5, y, 56);
  DoorTextColor(12);
  At(21, 9, "!! SECRET SCREEN !!");
  At(8, 11, "What u doing pressing \x22i\x22? Anyway.. This is the");
  At(8, 12, "secret screen. C00l huh?.. err yea.. ");
  DoorTextColor(11);
  At(8, 14, "Anyway.. Greetz to:");
  At(8, 15, "`f3:all sysops keeping boards alive");
  At(8, 16, "everyone still dialing in");
  At(8, 17, "the door coders' scene");
  At(6, 19, "`f14:This c00l door coded by VORTaN with some code by DOLK");
  PressEnter();
  Search.SearchText.clear();
  // The page buffer is cleared after each draw, so the page must be read from the user base again
  // before it can be shown.
  ReloadPage();
}
