// USERS.BBS: the input's tail as the user file (of any length, a trailing
// partial record too), opened and counted, paged through with LoadPage over
// ordinary and odd ranges, each page drawn through the text device, then
// the exact find and the search list with a search text from the input.
// Every page slot holds a whole record of the file or nothing, no read
// reaches past the last whole record, and the cursor stays on the screen.
//
// Input: a flags byte, the search text's length, the search text, the file.
// Flags: bit 0 handles, bits 1-2 ANSI and AVATAR, bit 3 a remote caller,
// bits 5-6 how many times the file's bytes repeat (so that a short input
// still makes several pages).
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "door/browse.h"
#include "door/config.h"
#include "door/credits.h"
#include "door/door_reset.h"
#include "door/list_screen.h"
#include "door/search.h"
#include "door/user_file.h"
#include "door/user_info.h"
#include "fuzz/fuzz_support.h"
#include "util/text.h"

namespace {

// The real files, with every read of USERS.BBS checked against the end of
// its last whole record.
class WatchedFiles final : public host::Files {
 public:
  WatchedFiles(host::Files& real, std::int64_t wholeBytes) : real_(real), wholeBytes_(wholeBytes) {}

  int Open(std::string_view path, std::uint8_t mode, host::FileHandle& out) override {
    const int err = real_.Open(path, mode, out);
    if (err == host::kOk && IsUserFile(path)) positions_[out] = 0;
    return err;
  }
  int Create(std::string_view path, host::FileHandle& out, host::FileOwner owner) override {
    FUZZ_CHECK(!IsUserFile(path));  // the door never writes the user file
    return real_.Create(path, out, owner);
  }
  int OpenAppend(std::string_view path, host::FileHandle& out) override {
    FUZZ_CHECK(!IsUserFile(path));
    return real_.OpenAppend(path, out);
  }
  int Read(host::FileHandle f, void* buf, std::size_t n, std::size_t& got) override {
    const int err = real_.Read(f, buf, n, got);
    auto it = positions_.find(f);
    if (it != positions_.end()) {
      FUZZ_CHECK(it->second + static_cast<std::int64_t>(n) <= wholeBytes_);
      it->second += static_cast<std::int64_t>(got);
    }
    return err;
  }
  int Write(host::FileHandle f, const void* buf, std::size_t n) override {
    FUZZ_CHECK(positions_.count(f) == 0);
    return real_.Write(f, buf, n);
  }
  int Seek(host::FileHandle f, std::int64_t pos) override {
    auto it = positions_.find(f);
    if (it != positions_.end()) it->second = pos;
    return real_.Seek(f, pos);
  }
  int Tell(host::FileHandle f, std::int64_t& pos) override { return real_.Tell(f, pos); }
  int Size(host::FileHandle f, std::int64_t& size) override { return real_.Size(f, size); }
  int Sync(host::FileHandle f) override { return real_.Sync(f); }
  int Close(host::FileHandle f) override {
    positions_.erase(f);
    return real_.Close(f);
  }
  int Erase(std::string_view path, host::FileOwner owner) override {
    FUZZ_CHECK(!IsUserFile(path));
    return real_.Erase(path, owner);
  }
  bool Exists(std::string_view path, std::uint8_t attrMask) override { return real_.Exists(path, attrMask); }
  int GetCurrentDir(std::string& out) override { return real_.GetCurrentDir(out); }
  int ChangeDir(std::string_view path) override { return real_.ChangeDir(path); }
  std::string HostPath(std::string_view path, int& err) override { return real_.HostPath(path, err); }

 private:
  static bool IsUserFile(std::string_view path) {
    constexpr std::string_view kName = "USERS.BBS";
    if (path.size() < kName.size()) return false;
    return UpperStr(path.substr(path.size() - kName.size())).view() == kName;
  }
  host::Files& real_;
  std::int64_t wholeBytes_;
  std::map<host::FileHandle, std::int64_t> positions_;  // the user file's handles and positions
};

// After LoadPage(first, last): slot n holds record first + n - 1 when that
// is a whole record of the file inside the range, else it is empty.
void CheckPage(const std::string& file, std::int32_t first, std::int32_t last) {
  const std::int64_t records = static_cast<std::int64_t>(file.size() / kUserRecordSize);
  for (int n = 1; n <= kPageSlots; ++n) {
    const std::int64_t r = static_cast<std::int64_t>(first) + n - 1;
    const std::uint8_t* slot = Slot(n).Data();
    if (first >= 0 && r <= last && r < records) {
      FUZZ_CHECK(std::memcmp(slot, file.data() + r * kUserRecordSize, kUserRecordSize) == 0);
    } else {
      FUZZ_CHECK(SlotEmpty(n));
      for (int i = 0; i < 35; ++i) FUZZ_CHECK(slot[i] == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::ResetForInput();
  ResetDoor();
  const std::uint8_t flags = data[0];
  const std::size_t textLen = std::min<std::size_t>(data[1], size - 2);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), textLen);
  const std::string_view body(reinterpret_cast<const char*>(data + 2 + textLen), size - 2 - textLen);
  static constexpr int kRepeats[] = {1, 2, 3, 13};
  std::string file;
  for (int i = 0; i < kRepeats[(flags >> 5) & 3]; ++i) file += body;
  fuzz::WriteFile("USERS.BBS", file);
  const std::int32_t records = static_cast<std::int32_t>(file.size() / kUserRecordSize);

  DoorConfig.BbsPath = fuzz::Scratch().c_str();
  DoorConfig.UseHandles = (flags & 1) ? 'Y' : 'N';
  DoorConfig.ListColour = 7;
  DoorConfig.PrivateLevel = 100;
  DoorConfig.HiddenText = "-= pRIVATE =-";
  Session.LocalMode = (flags & 8) == 0;
  SetPort(0);
  Terminal.AnsiMode = (flags & 2) != 0;
  Terminal.AvatarMode = (flags & 4) != 0;
  ExitInfo.SetTimeLimit(60);
  InstallDoorDevice();

  WatchedFiles watched(host::CurrentFiles(), static_cast<std::int64_t>(records) * kUserRecordSize);
  host::ScopedHost<host::Files> filesGuard(watched);
  // Every wait for a key ends at once with Enter.
  fuzz::EnterKeyboard enter;
  host::ScopedHost<host::Keyboard> keysGuard(enter);

  fuzz::RunGuarded([&] {
    OpenUserFile();
    FUZZ_CHECK(UserList.RecordCount == records);
    FUZZ_CHECK(UserList.PageCount == (records + kPageSlots - 1) / kPageSlots);
    if (UserList.PageCount == 0) UserList.PageCount = 1;
    // Every page and the one after the last, drawn as the browse loop does.
    for (std::int32_t p = 1; p <= UserList.PageCount + 1; ++p) {
      UserList.CurrentPage = p;
      LoadPage(kPageSlots * p - kPageSlots, kPageSlots * p - 1);
      CheckPage(file, kPageSlots * p - kPageSlots, kPageSlots * p - 1);
      DrawPage();
      ClearPage();
      fuzz::CheckCursor();
    }
    UserList.CurrentPage = 1;
    // Ranges no page has: before the file, across its end, reversed, at the
    // top of the record numbers.
    const std::int32_t odd[][2] = {{-11, -1}, {-5, 5}, {records - 1, records + 20}, {5, 2},
                                   {records, records}, {INT32_MAX - 10, INT32_MAX}, {0, INT32_MAX}};
    for (const auto& range : odd) {
      LoadPage(range[0], range[1]);
      CheckPage(file, range[0], range[1]);
    }
    ClearPage();
    for (std::int32_t r : {-1, 0, records - 1, records, INT32_MAX}) FUZZ_CHECK(ReadRecord(r, 1) == (r >= 0 && r < records));

    Search.SearchText = PString<40>(text);  // the prompt takes 40 characters
    const String wanted = UpperStr(Search.SearchText);
    // The exact find over whole pages, then over ranges wider than a page.
    for (const auto& range : {std::array<std::int32_t, 2>{0, 10}, {0, INT32_MAX}, {records - 1, records + 30}, {3, 1}}) {
      ClearPage();
      UserInfo.FindStatus = kFindUndecided;
      FindExact(range[0], range[1]);
      if (UserInfo.FindStatus == kFindMatched) {
        FUZZ_CHECK(UserInfo.MatchSlot >= 1 && UserInfo.MatchSlot <= kPageSlots);
        UserView u = Slot(UserInfo.MatchSlot);
        FUZZ_CHECK(UpperStr(u.Name()) == wanted.view() || UpperStr(u.Handle()) == wanted.view());
      }
    }
    ShowUserInfo();
    fuzz::CheckCursor();
    Search.SearchText = PString<40>(text);  // the prompt takes 40 characters
    SearchList();
    fuzz::CheckCursor();
  });
  fuzz::CheckCursor();
  ResetUserList();
  RestoreLocalOutput();
  return 0;
}
