// The prompt, the match rule, the search list and the buffered record walk.
#include "door/search.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "door/config.h"
#include "door/door_text.h"
#include "door/list_screen.h"
#include "door/press_enter.h"
#include "kit/services/line_input.h"
#include "kit/session/key_input.h"
#include "kit/term/remote_sequences.h"
#include "util/text.h"

SearchState Search;
RecordScanState RecordScan;

void ResetSearch() { Search = SearchState{}; }

void ResetRecordScan() {
  RecordScan.First = 0;
  RecordScan.Count = 0;
  RecordScan.Whole = false;
}

namespace {

constexpr int kFirstRow = 9, kLastRow = 19, kRowWidth = 56;

// Prompt texts: 22 characters of label, then the 40-column field in brackets.
constexpr const char* kHandlePrompt = "HANDLE TO SEARCH FOR: [                                        ]";
constexpr const char* kNamePrompt = "  NAME TO SEARCH FOR: [                                        ]";
constexpr const char* kViewPrompt = "   USERS NAME/HANDLE: [                                        ]";

// Reads the block of whole records that starts at record first.
void ReadBlock(std::int32_t first) {
  RecordScan.First = first;
  RecordScan.Count = 0;
  if (first < 0 || first >= UserList.RecordCount) return;
  const std::int32_t count =
      std::min<std::int32_t>(kScanBlockRecords, UserList.RecordCount - first);
  RecordScan.Count = ReadUserNames(first, count, RecordScan.Bytes.data(), RecordScan.Whole);
}

}  // namespace

const std::uint8_t* ScanNames(std::int32_t r) {
  if (r < 0) return nullptr;
  if (r < RecordScan.First || r - RecordScan.First >= RecordScan.Count) ReadBlock(r);
  if (r - RecordScan.First >= RecordScan.Count) return nullptr;
  return RecordScan.Bytes.data() + static_cast<std::size_t>(r - RecordScan.First) * kUserRecordSize;
}

bool ScanRecord(std::int32_t r, int n) {
  const std::uint8_t* names = ScanNames(r);
  if (names == nullptr) return false;
  if (!RecordScan.Whole) return ReadRecord(r, n);
  std::memcpy(Slot(n).Data(), names, kUserRecordSize);
  return true;
}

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

bool MatchText(std::string_view text, std::string_view field) {
  if (field.size() < text.size()) return false;
  for (std::size_t at = 0; at + text.size() <= field.size(); ++at) {
    std::size_t i = 0;
    while (i < text.size() && UpperChar(field[at + i]) == UpperChar(text[i])) ++i;
    if (i == text.size()) return true;
  }
  return false;
}

void SearchList() {
  DoorTextColor(8);
  DoorGotoXY(44, 20);
  WriteText("\xc4\xc4\xc4-\xc4\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4-\xc4-");
  ResetRecordScan();
  bool found = false;
  int row = kFirstRow;
  // Slot 1 of the page buffer is the scratch record; the page is reloaded
  // whenever the search ends with results shown or is stopped. The walk
  // looks at names alone; a user who matches is read whole.
  // An empty file ends the search at once, without a message.
  if (ScanNames(0) == nullptr) return;
  for (std::int32_t r = 0; const std::uint8_t* names = ScanNames(r); ++r) {
    const ConstUserView u(names);
    const String field = ShowHandles() ? String(u.Handle()) : String(u.Name());
    if (!MatchText(Search.SearchText, field) || !ScanRecord(r, 1)) continue;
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
