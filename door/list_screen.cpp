// Drawing the list, its indicator and its decorations.
#include "door/list_screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/config.h"
#include "door/door_text.h"
#include "door/user_file.h"
#include "kit/core/console.h"
#include "kit/session/frame_pacer.h"
#include "kit/session/key_input.h"
#include "kit/term/remote_sequences.h"

namespace {

constexpr int kFirstRow = 9, kLastRow = 19, kRowWidth = 56;

struct BarCell {
  int row;
  std::uint8_t colour;
};

// One frame of the side-bar light: its cells, whether it waits 60 ms, and
// how many key checks follow.
struct BarFrame {
  std::array<BarCell, 4> cells;
  int count;
  bool wait;
  int checks;
};

constexpr std::array<BarFrame, 11> kBarFrames{{
    {{{{16, 7}}}, 1, true, 1},
    {{{{15, 7}, {16, 15}}}, 2, true, 1},
    {{{{14, 7}, {15, 15}, {16, 7}}}, 3, true, 1},
    {{{{13, 7}, {14, 15}, {15, 7}, {16, 8}}}, 4, true, 1},
    {{{{12, 7}, {13, 15}, {14, 7}, {15, 8}}}, 4, true, 1},
    {{{{11, 7}, {12, 15}, {13, 7}, {14, 8}}}, 4, true, 1},
    {{{{10, 7}, {11, 15}, {12, 7}, {13, 8}}}, 4, true, 1},
    {{{{9, 7}, {10, 15}, {11, 7}, {12, 8}}}, 4, true, 1},
    {{{{9, 15}, {10, 7}, {11, 8}}}, 3, true, 1},
    {{{{9, 7}, {10, 8}}}, 2, false, 1},
    {{{{9, 8}}}, 1, true, 2},
}};

struct TitleStep {
  std::uint8_t colour;
  unsigned waitMs;
  int checksAfter;  // key checks after the wait
};

constexpr std::array<TitleStep, 5> kTitleSteps{{
    {8, 100, 0}, {7, 100, 0}, {15, 200, 0}, {7, 100, 0}, {8, 100, 2},
}};

constexpr const char* kTitle = "L  -=-   I   -=-   S  -=-   T";

void BarChar(int x, int y, std::uint8_t colour) {
  DoorGotoXY(x, y);
  DoorTextColor(colour);
  WriteText("\xb3");
}

// A frame's cells a colour at a time (in the order the colours first
// appear), so that each colour is sent once, and each row's two cells
// together, the second a short move along the row from the first: the
// same cells light as drawn one by one, in fewer bytes (69 at most). Each
// row is a part of its own: partDone runs before every part but the first
// and ends the frame when it says a key came. True when the frame was drawn
// whole.
bool DrawBarFrame(const BarFrame& f, bool (*partDone)()) {
  bool drawn[4] = {};
  bool first = true;
  for (int i = 0; i < f.count; ++i) {
    if (drawn[i]) continue;
    const std::uint8_t colour = f.cells[i].colour;
    for (int j = i; j < f.count; ++j) {
      if (drawn[j] || f.cells[j].colour != colour) continue;
      if (!first && partDone()) return false;
      first = false;
      for (int x : {3, 61}) BarChar(x, f.cells[j].row, colour);
      drawn[j] = true;
    }
  }
  return true;
}

}  // namespace

void DrawListRow(int slot, int row) {
  UserView u = Slot(slot);
  DoorGotoXY(5, row);
  WriteField(ShowHandles() ? u.Handle() : u.Name());
  DoorGotoXY(24, row);
  WriteField(u.Location());
  DoorGotoXY(50, row);
  WriteText(Decimal(u.Uploads()));
  DoorGotoXY(56, row);
  WriteText(Decimal(u.Downloads()));
}

void DrawPageIndicator() {
  DoorGotoXY(44, 20);
  DoorTextColor(8);
  WriteText("-= ");
  DoorTextColor(3);
  WriteText("PaGE [" + Decimal(UserList.CurrentPage) + "/" + Decimal(UserList.PageCount) + "]");
  DoorTextColor(8);
  WriteText(" =-");
  WriteText("\xc4-");
}

void DrawPage(bool indicator) {
  if (indicator) DrawPageIndicator();
  for (int slot = 1; slot <= kPageSlots; ++slot) {
    int row = slot + kFirstRow - 1;
    DoorTextColor(8);
    BlankAt(5, row, kRowWidth);
    if (SlotEmpty(slot)) {
      for (int r = row; r <= kLastRow; ++r) BlankAt(5, r, kRowWidth);
      return;
    }
    DoorTextColor(static_cast<std::uint8_t>(DoorConfig.ListColour & 0xFF));
    DrawListRow(slot, row);
    DoorTextColor(15);
  }
}

void DrawFooter() {
  DoorTextColor(8);
  DoorGotoXY(2, 21);
  WriteText(
      "\xb0\xb0     \xb0 \xb0\xb0     \xb0\xb0\xb0     \xb0 \xb0\xb0     \xb0 \xb0\xb0     "
      "\xb0\xb0    \xb0\xb0     \xb0\xb0\xb0  \xb0\xb0\xb0\xb0\xb0\xb0   \xb0\xb0\xb0     \xb0");
}

void DrawSideBars() {
  // A cell already at rest (the bar character in dark grey) is left as it
  // is: after an animation only the few lit cells go back, so that the answer
  // to the key that stopped it does not wait behind all sixteen on a slow
  // line. Both screens show the same cells.
  for (int x : {3, 61})
    for (int y = 9; y <= 16; ++y) {
      const std::uint8_t* cell = console::CellAt(x - 1, y - 1);
      if (cell[0] == 0xB3 && cell[1] == 8) continue;
      BarChar(x, y, 8);
    }
}

// Both animations give way to a key as soon as it comes: a key that comes
// during a wait ends the wait, and no frame is drawn once a key waits after
// the first frame. On a caller's line each frame waits for the line to take
// the one before (kit/session/frame_pacer.h).
bool AnimateSideBars() {
  StartFramePacing();
  bool first = true;
  for (;;) {
    for (const BarFrame& f : kBarFrames) {
      if (!first && KeyBeforeNextFrame()) return true;
      first = false;
      BeginFrame();
      const bool whole = DrawBarFrame(f, KeyBetweenFrameParts);
      EndFrame();
      if (!whole) return true;
      if (f.wait && KeyDuringFrameWait(60)) return true;
      for (int i = 0; i < f.checks; ++i)
        if (DoorKeyPressed()) return true;
    }
  }
}

bool AnimateTitle() {
  StartFramePacing();
  bool first = true;
  for (;;) {
    for (const TitleStep& s : kTitleSteps) {
      if (!first && (DoorKeyPressed() || KeyBeforeNextFrame())) return true;
      first = false;
      BeginFrame();
      // The title in two parts, its halves.
      const std::string_view title = kTitle;
      DoorTextColor(s.colour);
      DoorGotoXY(10, 7);
      WriteText(title.substr(0, 15));
      const bool cut = KeyBetweenFrameParts();
      if (!cut) WriteText(title.substr(15));
      EndFrame();
      if (cut) return true;
      if (DoorKeyPressed()) return true;
      if (KeyDuringFrameWait(s.waitMs)) return true;
      for (int i = 0; i < s.checksAfter; ++i)
        if (DoorKeyPressed()) return true;
    }
  }
}

void ReloadPage() {
  std::int32_t p = UserList.CurrentPage;
  LoadPage(kPageSlots * p - kPageSlots, kPageSlots * p - 1);
  DrawPage();
  ClearPage();
}
