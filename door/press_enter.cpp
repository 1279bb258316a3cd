// The press-enter prompt.
#include "door/press_enter.h"

#include "door/door_text.h"
#include "door/list_screen.h"
#include "kit/session/key_input.h"
#include "kit/term/remote_sequences.h"
#include "util/text.h"

// Holds a screen until a key comes, then leaves in StopFlag whether S ended the wait, which
// SearchList reads to stop listing.
PressEnterState PressEnterPrompt;

void ResetPressEnter() { PressEnterPrompt = PressEnterState{}; }

namespace {

void Blink(std::uint8_t colour, unsigned ms) {
  DoorGotoXY(33, 21);
  DoorTextColor(colour);
  WriteText("-= sMACK eNTER =-");
  DoorDelay(ms);
}

}  // namespace

void PressEnter() {
  DrawFooter();
  PressEnterPrompt.StopFlag = false;
  do {
    // A key is looked for only after all three blinks, so the prompt shows even when one already
    // waits.
    Blink(7, 70);
    Blink(15, 90);
    Blink(7, 70);
  } while (!DoorKeyPressed());
  char key = DoorReadKey();
  if (UpperChar(key) == 'S') PressEnterPrompt.StopFlag = true;
}
