// Drawing the list, its indicator and its decorations.
#include "door/list_screen.h"

#include <array>
#include <cstdint>

#include "door/config.h"
#include "door/door_text.h"
#include "door/user_file.h"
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

void DrawPage() {
  DoorGotoXY(44, 20);
  DoorTextColor(8);
  WriteText("-= ");
  DoorTextColor(3);
  WriteText("PaGE [" + Decimal(UserList.CurrentPage) + "/" + Decimal(UserList.PageCount) + "]");
  DoorTextColor(8);
  WriteText(" =-");
  WriteText("\xc4-");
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
  for (int x : {3, 61})
    for (int y = 9; y <= 16; ++y) BarChar(x, y, 8);
}

bool AnimateSideBars() {
  for (;;) {
    for (const BarFrame& f : kBarFrames) {
      for (int x : {3, 61})
        for (int i = 0; i < f.count; ++i) BarChar(x, f.cells[i].row, f.cells[i].colour);
      if (f.wait) DoorDelay(60);
      for (int i = 0; i < f.checks; ++i)
        if (DoorKeyPressed()) return true;
    }
  }
}

bool AnimateTitle() {
  for (;;) {
    for (const TitleStep& s : kTitleSteps) {
      DoorTextColor(s.colour);
      DoorGotoXY(10, 7);
      WriteText(kTitle);
      if (DoorKeyPressed()) return true;
      DoorDelay(s.waitMs);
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
