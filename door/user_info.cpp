// The user information screen and the not-found message.
#include "door/user_info.h"

#include <algorithm>
#include <array>

#include "door/config.h"
#include "door/door_text.h"
#include "door/list_screen.h"
#include "door/press_enter.h"
#include "door/search.h"
#include "door/user_file.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/term/remote_sequences.h"
#include "util/text.h"

UserInfoState UserInfo;

void ResetUserInfo() { UserInfo = UserInfoState{}; }

namespace {

// The column heading of row 8 from column 4, as the display file draws it.
constexpr const char* kColumnHeading =
    "\xb4NAME/HANDLE\xc3-\xc4\xc4-\xc4\xc4\xb4" "CITY/GROUP\xc3\xc4-\xc4\xc4\xc4\xc4\xc4-"
    "\xc4\xc4\xc4\xc4-\xc4\xb4U/L\xc3-\xc4\xb4" "D/L\xc3";

// Line art over the column heading and over the page indicator.
constexpr const char* kHeadingArt =
    "\xc4\xc4-\xc4-\xc4\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4-\xc4-\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4-\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4-\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "--\xc4\xc4\xc4-";
constexpr const char* kIndicatorArt = "\xc4\xc4\xc4-\xc4\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4-\xc4-";

// What a field of the screen shows.
enum class Value {
  kName, kHandle, kLocation, kVoicePhone, kDataPhone, kAddress1, kAddress2, kAddress3, kSex,
  kLastCallDate, kFirstCallDate, kBirthDate, kSecurity, kTimesCalled, kUploads, kDownloads,
  kUploadsK, kDownloadsK,
};

struct InfoField {
  int x, y;
  const char* label;  // first letters light cyan, the rest cyan, the value light grey
  Value value;
  bool isPrivate;     // shown only to callers at PrivateLevel or above
};

// In drawing order, left column first.
constexpr std::array<InfoField, 18> kFields{{
    {5, 10, "`f11:N`f3:AME: `f7:", Value::kName, false},
    {5, 11, "`f11:H`f3:ANDLE: `f7:", Value::kHandle, false},
    {5, 12, "`f11:C`f3:ITY/`f11:G`f3:ROUP: `f7:", Value::kLocation, false},
    {5, 13, "`f11:H`f3:OME `f11:#: `f7:", Value::kVoicePhone, true},
    {5, 14, "`f11:D`f3:ATA `f11:#: `f7:", Value::kDataPhone, true},
    {5, 15, "`f11:A`f3:DDRESS `f11:1: `f7:", Value::kAddress1, true},
    {5, 16, "`f11:A`f3:DDRESS `f11:2: `f7:", Value::kAddress2, true},
    {5, 17, "`f11:A`f3:DDRESS `f11:3: `f7:", Value::kAddress3, true},
    {5, 18, "`f11:S`f3:EX: `f7:", Value::kSex, false},
    {39, 10, "`f11:L`f3:AST `f11:D`f3:ATE: `f7:", Value::kLastCallDate, false},
    {39, 11, "`f11:F`f3:IRST `f11:D`f3:ATE: `f7:", Value::kFirstCallDate, false},
    {39, 12, "`f11:B`f3:IRTHDATE: `f7:", Value::kBirthDate, true},
    {39, 13, "`f11:S`f3:ECURITY: `f7:", Value::kSecurity, false},
    {39, 14, "`f11:T`f3:OTAL `f11:C`f3:ALLS: `f7:", Value::kTimesCalled, false},
    {39, 15, "`f11:U`f3:PLOADS: `f7:", Value::kUploads, false},
    {39, 16, "`f11:D`f3:OWNLOADS: `f7:", Value::kDownloads, false},
    {39, 17, "`f11:U`f3:PLOADS/K: `f7:", Value::kUploadsK, false},
    {39, 18, "`f11:D`f3:OWNLOADS/K: `f7:", Value::kDownloadsK, false},
}};

// Writes a field's value: a string of the record through WriteField, so
// none of its bytes acts; a number in decimal.
void WriteValue(ConstUserView u, Value v) {
  switch (v) {
    case Value::kName: WriteField(u.Name()); break;
    case Value::kHandle: WriteField(u.Handle()); break;
    case Value::kLocation: WriteField(u.Location()); break;
    case Value::kVoicePhone: WriteField(u.VoicePhone()); break;
    case Value::kDataPhone: WriteField(u.DataPhone()); break;
    case Value::kAddress1: WriteField(u.Address1()); break;
    case Value::kAddress2: WriteField(u.Address2()); break;
    case Value::kAddress3: WriteField(u.Address3()); break;
    case Value::kSex: WriteText(u.Sex() == 1 ? "MALE" : "FEMALE"); break;
    case Value::kLastCallDate: WriteField(u.LastCallDate()); break;
    case Value::kFirstCallDate: WriteField(u.FirstCallDate()); break;
    case Value::kBirthDate: WriteField(u.BirthDate()); break;
    case Value::kSecurity: WriteText(Decimal(u.Security())); break;
    case Value::kTimesCalled: WriteText(Decimal(u.TimesCalled())); break;
    case Value::kUploads: WriteText(Decimal(u.Uploads())); break;
    case Value::kDownloads: WriteText(Decimal(u.Downloads())); break;
    case Value::kUploadsK: WriteText(Decimal(u.UploadsK())); break;
    case Value::kDownloadsK: WriteText(Decimal(u.DownloadsK())); break;
  }
}

// True when the caller may see the private fields: the caller's own level,
// unsigned 16-bit, compared as a number with the signed 32-bit PrivateLevel.
bool SeesPrivate() {
  return static_cast<std::int64_t>(ExitInfo.User().Security()) >= DoorConfig.PrivateLevel;
}

void DrawFields(ConstUserView u) {
  const bool seesPrivate = SeesPrivate();
  for (const InfoField& f : kFields) {
    DoorGotoXY(f.x, f.y);
    WriteText(f.label);
    if (f.isPrivate && !seesPrivate) {
      // HiddenText is the sysop's own text from VOK_USER.CFG.
      WriteText("`f8:");
      WriteText(DoorConfig.HiddenText);
      WriteText("`f7:");
    } else {
      WriteValue(u, f.value);
    }
  }
}

}  // namespace

namespace {

// What VIEW NFO's walk compares: the upper-case text with the whole name and
// the whole handle; users before record first are passed, and the walk
// stops after record last.
struct Exact {
  String wanted;
  const UserWalk* walk;
  std::int32_t first, last;
};

bool SameName(const void* context, const UserNames& names) {
  const Exact& e = *static_cast<const Exact*>(context);
  if (e.walk->index > e.last) return true;
  if (e.walk->index < e.first) return false;
  return UpperEquals(names.name, e.wanted) || UpperEquals(names.handle, e.wanted);
}

// Walks records first to last for the user named; the walk's user read
// whole into slot index - first + 1 (index - slotBase + 1).
void FindIn(std::int32_t first, std::int32_t last, std::int32_t slotBase) {
  UserWalk w;
  const Exact e{UpperStr(Search.SearchText), &w, first, last};
  bool any = false;
  while (WalkUserSource(w, NameTest{SameName, &e})) {
    if (w.index > last) return;  // none in the range
    any = true;
    const int slot = static_cast<int>(w.index - slotBase) + 1;
    if (ReadWalkedUser(w, Slot(slot).Data())) {
      UserInfo.FindStatus = kFindMatched;
      UserInfo.MatchSlot = slot;
      return;
    }
  }
  // The end of the users within the range; the first record past the end.
  if (!any && w.index < first) UserInfo.FindStatus = kFindEnd;
}

}  // namespace

void FindExact(std::int32_t first, std::int32_t last) {
  // A range wider than a page would overrun the page buffer; it ends where
  // the buffer does, as the end of the file does.
  last = std::min<std::int32_t>(last, first + kPageSlots - 1);
  if (first < 0 || last < first) return;
  FindIn(first, last, first);
}

void ShowUserInfo() {
  UserInfo.FindStatus = kFindUndecided;
  UserInfo.MatchSlot = 0;
  ClearPage();
  // One walk through the whole base: the user found goes into the slot its
  // page would have put it in.
  UserWalk w;
  const Exact e{UpperStr(Search.SearchText), &w, 0, INT32_MAX};
  while (WalkUserSource(w, NameTest{SameName, &e})) {
    const int slot = static_cast<int>(w.index % kPageSlots) + 1;
    if (ReadWalkedUser(w, Slot(slot).Data())) {
      UserInfo.FindStatus = kFindMatched;
      UserInfo.MatchSlot = slot;
      break;
    }
  }
  if (UserInfo.FindStatus == kFindUndecided) UserInfo.FindStatus = kFindEnd;
  if (UserInfo.FindStatus != kFindMatched) {
    Search.SearchText.clear();
    ShowNotFound();
    return;
  }
  const ConstUserView u = Slot(UserInfo.MatchSlot);
  for (int y = 9; y <= 19; ++y) BlankAt(5, y, 56);
  DoorTextColor(8);
  DoorGotoXY(4, 8);
  WriteText(kHeadingArt);
  DoorGotoXY(44, 20);
  WriteText(kIndicatorArt);
  DoorGotoXY(4, 8);
  WriteText("\xb4 ");
  WriteField(UpperStr(u.Name()));
  // "`S" and a space is no colour code: the device shows it as written.
  WriteText("`S NFO \xc3");
  DoorTextColor(7);
  DrawFields(u);
  PressEnter();
  DoorTextColor(8);
  DoorGotoXY(4, 8);
  WriteText(kColumnHeading);
  Search.SearchText.clear();
  ReloadPage();
}
