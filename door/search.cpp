// The prompt, the match rule, the search list and the buffered record walk.
#include "door/search.h"

#include <bitset>
#include <string>

#include "door/config.h"
#include "door/door_text.h"
#include "door/list_screen.h"
#include "door/press_enter.h"
#include "door/user_file.h"
#include "kit/services/line_input.h"
#include "kit/session/key_input.h"
#include "kit/term/remote_sequences.h"
#include "util/text.h"

SearchState Search;

void ResetSearch() { Search = SearchState{}; }

namespace {

constexpr int kFirstRow = 9, kLastRow = 19, kRowWidth = 56;

// Prompt texts: 22 characters of label, then the 40-column field in brackets.
constexpr const char* kHandlePrompt = "HANDLE TO SEARCH FOR: [                                        ]";
constexpr const char* kNamePrompt = "  NAME TO SEARCH FOR: [                                        ]";
constexpr const char* kViewPrompt = "   USERS NAME/HANDLE: [                                        ]";

}  // namespace

bool PromptInput(bool viewMode) {
  BlankAt(2, 21, 78);
  DoorGotoXY(4, 21);
  DoorTextColor(15);
  WriteText(viewMode ? kViewPrompt : ShowHandles() ? kHandlePrompt : kNamePrompt);
  DoorGotoXY(27, 21);
  DoorTextColor(3);
  std::bitset<256> allowed;
  for (int b = 32; b <= 255; ++b) allowed.set(static_cast<std::size_t>(b));
  std::bitset<256> terminators;
  terminators.set(13);  // Enter
  InputLine(Search.SearchText, 40, allowed, terminators, '.');
  return Search.SearchText.empty();
}

bool MatchFolded(std::string_view folded, std::string_view field) {
  if (folded.empty()) return true;
  if (field.size() < folded.size()) return false;
  const char first = folded[0];
  for (std::size_t at = 0, stop = field.size() - folded.size(); at <= stop; ++at) {
    if (UpperChar(field[at]) != first) continue;
    std::size_t i = 1;
    while (i < folded.size() && UpperChar(field[at + i]) == folded[i]) ++i;
    if (i == folded.size()) return true;
  }
  return false;
}

std::string_view AsciiRunOf(std::string_view folded) {
  std::string_view best;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= folded.size(); ++i) {
    const bool plain = i < folded.size() && folded[i] >= ' ' && folded[i] < 0x7F && folded[i] != '?';
    if (plain) continue;
    if (i - start > best.size()) best = folded.substr(start, i - start);
    start = i + 1;
  }
  return best;
}

bool MatchText(std::string_view text, std::string_view field) {
  std::string folded(text);
  for (char& c : folded) c = UpperChar(c);
  return MatchFolded(folded, field);
}

namespace {

// What the search's walk compares: the folded text with each user's name,
// or handle.
struct SearchFor {
  std::string folded;
  bool handles;
};

bool Matches(const void* context, const UserNames& names) {
  const SearchFor& s = *static_cast<const SearchFor*>(context);
  return MatchFolded(s.folded, s.handles ? names.handle : names.name);
}

}  // namespace

void SearchList() {
  DoorTextColor(8);
  DoorGotoXY(44, 20);
  WriteText("\xc4\xc4\xc4-\xc4\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4-\xc4-");
  // An empty base ends the search at once, without a message.
  if (UserSourceCount() == 0) return;
  SearchFor what{UpperStr(Search.SearchText).str(), ShowHandles()};
  bool found = false;
  int row = kFirstRow;
  // Slot 1 of the page buffer is the scratch record; the page is reloaded
  // whenever the search ends with results shown or is stopped. The walk
  // looks at names alone, and asks no user's number, so a reader may test
  // the names before the rest of a record; a user who matches is read
  // whole.
  const NameTest test(Matches, &what, AsciiRunOf(what.folded));
  for (UserWalk w{.numbered = false}; WalkUserSource(w, test);) {
    if (!ReadWalkedUser(w, Slot(1).Data())) continue;
    if (row == kLastRow + 1) {  // the screen is full
      row = kFirstRow;
      PressEnter();
      if (PressEnterPrompt.StopFlag) return;
    }
    found = true;
    DoorTextColor(static_cast<std::uint8_t>(DoorConfig.ListColour & 0xFF));
    BlankAt(5, row, kRowWidth);
    DrawListRow(1, row);
    ++row;
  }
  if (!found) {
    ShowNotFound();
    return;
  }
  for (; row <= kLastRow; ++row) BlankAt(5, row, kRowWidth);
  PressEnter();
  DoorGotoXY(32, 21);
  DoorTextColor(15);
  WriteText("  [END OF SEARCH]  ");
  DoorDelay(600);
  Search.SearchText.clear();
  ReloadPage();
}

void ShowNotFound() {
  DoorGotoXY(2, 21);
  DoorTextColor(8);
  WriteText(String(std::string(32, ' ') + "[NOT FOUND]" + std::string(34, ' ')));
  DoorDelay(90);
  struct Blink {
    std::uint8_t colour;
    unsigned ms;
  };
  static constexpr std::array<Blink, 6> kBlinks{{{7, 90}, {15, 90}, {8, 90}, {15, 90}, {8, 90}, {15, 400}}};
  for (const Blink& b : kBlinks) {
    DoorGotoXY(34, 21);
    DoorTextColor(b.colour);
    WriteText("[NOT FOUND]");
    DoorDelay(b.ms);
  }
}
