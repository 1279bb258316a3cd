// The user file and the page buffer.
#include "door/user_file.h"

#include <algorithm>
#include <cstring>

#include "door/command_line.h"
#include "door/config.h"
#include "kit/core/runtime.h"
#include "kit/services/log.h"

// Chooses and opens the user base, then reads its records into the one page buffer. The choice is
// made on first need and kept in UserList. Opening sets the counts to 0 and CountPending to true;
// until CountUsers clears the flag, reads have no upper bound here and rely on how many records
// the source returns.
UserListState UserList;

void ResetUserList() {
  CloseUserFile();
  UserList = UserListState{};
}

UserView Slot(int n) {
  return UserView(UserList.PageBuffer.data() + static_cast<std::size_t>(n - 1) * kUserRecordSize);
}

bool SlotEmpty(int n) { return Slot(n).Name().empty(); }

void ChooseUserBase() {
  const UserBaseFormat* named = nullptr;
  if (!DoorConfig.UserBase.empty()) {
    named = UserBaseFormatNamed(DoorConfig.UserBase);
    if (!named) {
      std::string kinds;
      for (const UserBaseFormat& f : UserBaseFormats()) kinds += (kinds.empty() ? "" : ", ") + std::string(f.name);
      WriteLog("VOK_USER.CFG: line 7 names no kind of user base (" + kinds + "); the kind is told by line 1");
    }
  }
  // A --users option wins over the configured path.
  const std::string location = DoorOptions.Users.empty() ? DoorConfig.BbsPath.str() : DoorOptions.Users;
  UserList.Base = LocateUserBase(location, named);
  UserList.BaseChosen = true;
}

bool UserBaseThere(std::string& tried) {
  if (!UserList.BaseChosen) ChooseUserBase();
  tried = UserList.Base.path;
  return OpenUserSource(UserList.Base);
}

void OpenUserFile() {
  if (!UserList.BaseChosen) ChooseUserBase();
  // USERS.BBS is opened afresh and counted as it is now; another base is
  // learnt once, by UserBaseThere, as learning it again would cost a second
  // pass over it.
  if (!UserSource.format || UserSource.format->reopened) {
    int err = 0;
    if (!OpenUserSource(UserList.Base, &err)) RunError(err);
  }
  UserList.RecordCount = 0;
  UserList.PageCount = 0;
  UserList.CountPending = true;
  if (UserSourceCounted()) CountUsers();
}

void CountUsers() {
  // Makes a repeated call do nothing until OpenUserFile sets the flag again.
  if (!UserList.CountPending) return;
  UserList.CountPending = false;
  UserList.RecordCount = UserSourceCount();
  // The division rounds down, so a partial page adds one: 23 records give 2, and 2 * 11 is not 23,
  // so 3 pages; 22 stay at 2.
  UserList.PageCount = UserList.RecordCount / kPageSlots;
  if (UserList.PageCount * kPageSlots != UserList.RecordCount) ++UserList.PageCount;
}

void CloseUserFile() { CloseUserSource(); }

int ReadUserRecords(std::int32_t first, int count, std::uint8_t* dest) { return ReadUserSource(first, count, dest); }

void LoadPage(std::int32_t first, std::int32_t last) {
  ClearPage();
  if (first < 0 || last < first || (!UserList.CountPending && first >= UserList.RecordCount)) return;
  // Worked in 64 bits so that last + 1 cannot overflow, and capped at eleven records to stay
  // inside the buffer. With 25 counted records, page 3 asks for 22 to 32; end drops from 33 to 25
  // and three are read.
  std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(last) + 1, static_cast<std::int64_t>(first) + kPageSlots);
  if (!UserList.CountPending) end = std::min<std::int64_t>(end, UserList.RecordCount);
  ReadUserRecords(first, static_cast<int>(end - first), Slot(1).Data());
}

void ClearPage() {
  // Only the first 35 bytes of each slot are zeroed; later bytes keep their old contents.
  for (int n = 1; n <= kPageSlots; ++n) std::memset(Slot(n).Data(), 0, 35);
}

bool ReadRecord(std::int32_t r, int n) {
  if (r < 0 || (!UserList.CountPending && r >= UserList.RecordCount)) return false;
  return ReadUserRecords(r, 1, Slot(n).Data()) == 1;
}
