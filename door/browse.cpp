// The bar menu and the browse loop.
#include "door/browse.h"

#include <array>
#include <string_view>
#include <utility>

#include "door/config.h"
#include "door/credits.h"
#include "door/door_text.h"
#include "door/list_screen.h"
#include "door/press_enter.h"
#include "door/search.h"
#include "door/user_file.h"
#include "door/user_info.h"
#include "kit/core/console.h"
#include "kit/core/runtime.h"
#include "kit/session/key_input.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"

BarState Bar;

void ResetBar() { Bar = BarState{}; }

namespace {

// The bar for entries 1-7: dark grey before, the entry with its leading
// space in white, dark grey after.
struct BarLine {
  const char* before;
  const char* selected;
  const char* after;
};

constexpr std::array<BarLine, 7> kBarLines{{
    {"", "[NEXT]", " [BACK] [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]"},
    {"[NEXT]", " [BACK]", " [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]"},
    {"[NEXT] [BACK]", " [END]", " [TOP] [VIEW NFO] [SEARCH] [EXIT]"},
    {"[NEXT] [BACK] [END]", " [TOP]", " [VIEW NFO] [SEARCH] [EXIT]"},
    {"[NEXT] [BACK] [END] [TOP]", " [VIEW NFO]", " [SEARCH] [EXIT]"},
    {"[NEXT] [BACK] [END] [TOP] [VIEW NFO]", " [SEARCH]", " [EXIT]"},
    {"[NEXT] [BACK] [END] [TOP] [VIEW NFO] [SEARCH]", " [EXIT]", ""},
}};

void Piece(std::uint8_t colour, const char* text) {
  if (*text == '\0') return;
  DoorTextColor(colour);
  WriteText(text);
}

void Act() {
  switch (Bar.BarPos) {
    case kNext: NextPage(); break;
    case kBack:
      Bar.LastAction = true;
      PrevPage();
      break;
    case kEnd: LastPage(); break;
    case kTop: FirstPage(); break;
    case kViewNfo:
      PromptInput(true);
      if (!Search.SearchText.empty()) ShowUserInfo();
      DrawFooter();
      break;
    case kSearch:
      PromptInput(false);
      if (!Search.SearchText.empty()) SearchList();
      if (PressEnterPrompt.StopFlag) {
        Search.SearchText.clear();
        ReloadPage();
      }
      DrawFooter();
      break;
    case kExit: EndScreen();  // never returns
    case kSecret:
      CreditsScreen();
      DrawFooter();
      break;
  }
}

}  // namespace

int StartingEntry() {
  int pos = kNext;
  if (Bar.LastAction) pos = kBack;
  if (UserList.CurrentPage + 1 > UserList.PageCount) pos = kExit;
  if (UserList.CurrentPage == 1) pos = kNext;
  return pos;
}

namespace {

constexpr int kBarColumn = 14, kBarRow = 21;

const BarLine& LineOf(int pos) { return kBarLines[static_cast<std::size_t>(pos - 1)]; }

// The entry (1-7) whose bar row 21 of the local screen shows, every cell as
// DrawBar draws it; 0 when it shows none.
int ShownBarEntry() {
  for (int pos = kNext; pos <= kExit; ++pos) {
    const BarLine& l = LineOf(pos);
    const std::string_view before = l.before, selected = l.selected, after = l.after;
    int x = kBarColumn;
    bool same = true;
    for (auto [text, colour] : {std::pair{before, 8}, std::pair{selected, 15}, std::pair{after, 8}})
      for (char c : text) {
        const std::uint8_t* cell = console::CellAt(x++ - 1, kBarRow - 1);
        same = same && cell[0] == static_cast<std::uint8_t>(c) && cell[1] == colour;
      }
    if (same) return pos;
  }
  return 0;
}

// Entry pos as its line draws it selected: its text (with the space before
// it) in the colour, at its column.
void DrawEntry(int pos, std::uint8_t colour) {
  const BarLine& l = LineOf(pos);
  DoorGotoXY(kBarColumn + static_cast<int>(std::string_view(l.before).size()), kBarRow);
  Piece(colour, l.selected);
}

// Below 19200 baud the whole bar (up to 72 bytes) is more than a key's answer
// may wait for: where the screen shows the bar already, only the entries
// that change are drawn, the new one first; the screens come out the same.
bool SlowLine() {
  const std::uint32_t rate = LineBytesPerSecond();
  return rate != 0 && rate < 1920;
}

}  // namespace

void DrawBar() {
  if (Bar.BarPos == kSecret) {
    DoorGotoXY(30, kBarRow);
    Piece(8, "[SECRET]");
    return;
  }
  if (SlowLine()) {
    if (const int shown = ShownBarEntry(); shown != 0) {
      if (shown == Bar.BarPos) return;
      DrawEntry(Bar.BarPos, 15);
      DrawEntry(shown, 8);
      return;
    }
  }
  const BarLine& l = LineOf(Bar.BarPos);
  DoorGotoXY(kBarColumn, kBarRow);
  Piece(8, l.before);
  Piece(15, l.selected);
  Piece(8, l.after);
}

void MoveBar(char key) {
  switch (key) {
    // The cursor keys' scan codes; typed as letters (K, M) they move the bar too.
    case static_cast<char>(scan::kLeft):
      Bar.BarPos = Bar.BarPos - 1 < kNext ? kExit : Bar.BarPos - 1;
      break;
    case static_cast<char>(scan::kRight):
      Bar.BarPos = Bar.BarPos + 1 > kExit ? kNext : Bar.BarPos + 1;
      break;
    case 'i': Bar.BarPos = kSecret; break;
    default: break;
  }
}

void BrowseLoop() {
  for (;;) {
    Bar.BarPos = StartingEntry();
    DrawBar();
    for (;;) {
      if (DoorConfig.ListStyle == 1) AnimateSideBars();
      if (DoorConfig.ListStyle == 2) AnimateTitle();
      char key = DoorReadKey();
      // A cursor key comes as NUL and then its scan code: the bar answers the
      // key once, for the scan code, rather than drawing itself unmoved first.
      if (key == '\0' && DoorKeyPressed()) key = DoorReadKey();
      MoveBar(key);
      DrawBar();
      // The side bars go back to rest after the answer to the key that ended
      // their light, so that on a slow line the answer does not wait behind them.
      if (DoorConfig.ListStyle == 1) DrawSideBars();
      Bar.LastAction = false;
      if (key == '\r' || key == 'i') break;
    }
    Act();
  }
}

void NextPage() {
  if (UserList.CurrentPage + 1 > UserList.PageCount) return;
  ++UserList.CurrentPage;
  ReloadPage();
}

void PrevPage() {
  if (UserList.CurrentPage - 1 <= 0) return;
  --UserList.CurrentPage;
  ReloadPage();
}

void LastPage() {
  UserList.CurrentPage = UserList.PageCount;
  ReloadPage();
}

void FirstPage() {
  UserList.CurrentPage = 1;
  ReloadPage();
}

void EndScreen() {
  CloseUserFile();
  DoorClrScr();
  DoorGotoXY(1, 1);
  DoorTextColor(7);
  WriteText("`f15:[`f12:V`f4:\xad`f12:K`f15:] `f7:USERLIST V0.5 - `f15:V`f7:ORTaN `f15:9`f7:6");
  DoorDelay(100);
  Halt(0);
}
