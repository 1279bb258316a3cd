// The user file and the page buffer.
#include "door/user_file.h"

#include <algorithm>
#include <cstring>

#include "door/config.h"
#include "kit/core/runtime.h"

UserListState UserList;

void ResetUserList() {
  CloseUserFile();
  UserList = UserListState{};
}

UserView Slot(int n) {
  return UserView(UserList.PageBuffer.data() + static_cast<std::size_t>(n - 1) * kUserRecordSize);
}

bool SlotEmpty(int n) { return Slot(n).Name().empty(); }

void OpenUserFile() {
  host::Files& files = host::CurrentFiles();
  CloseUserFile();
  CheckIo(files.Open(DoorConfig.BbsPath + "\\USERS.BBS", host::open_mode::kRead, UserList.UserFile));
  std::int64_t size = 0;
  CheckIo(files.Size(UserList.UserFile, size));
  // A trailing partial record is not a record.
  std::int64_t n = size / static_cast<std::int64_t>(kUserRecordSize);
  UserList.RecordCount = static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX));
  UserList.PageCount = UserList.RecordCount / kPageSlots;
  if (UserList.PageCount * kPageSlots != UserList.RecordCount) ++UserList.PageCount;
}

void CloseUserFile() {
  if (UserList.UserFile == host::kNoFile) return;
  host::CurrentFiles().Close(UserList.UserFile);
  UserList.UserFile = host::kNoFile;
}

namespace {

// Reads count whole records from record first into slots from slot; the
// number of whole records that arrived.
int ReadRecords(std::int32_t first, int count, int slot) {
  host::Files& files = host::CurrentFiles();
  CheckIo(files.Seek(UserList.UserFile, static_cast<std::int64_t>(first) * kUserRecordSize));
  std::uint8_t* dest = Slot(slot).Data();
  std::size_t want = static_cast<std::size_t>(count) * kUserRecordSize;
  std::size_t have = 0;
  while (have < want) {
    std::size_t got = 0;
    CheckIo(files.Read(UserList.UserFile, dest + have, want - have, got));
    if (got == 0) break;  // the file shrank since it was opened
    have += got;
  }
  int whole = static_cast<int>(have / kUserRecordSize);
  // Bytes of a record that did not arrive whole are not a record.
  std::memset(dest + static_cast<std::size_t>(whole) * kUserRecordSize, 0, have % kUserRecordSize);
  return whole;
}

}  // namespace

void LoadPage(std::int32_t first, std::int32_t last) {
  ClearPage();
  if (first < 0 || first >= UserList.RecordCount || last < first) return;
  std::int64_t end = std::min<std::int64_t>({static_cast<std::int64_t>(last) + 1,
                                             UserList.RecordCount,
                                             static_cast<std::int64_t>(first) + kPageSlots});
  ReadRecords(first, static_cast<int>(end - first), 1);
}

void ClearPage() {
  for (int n = 1; n <= kPageSlots; ++n) std::memset(Slot(n).Data(), 0, 35);
}

bool ReadRecord(std::int32_t r, int n) {
  if (r < 0 || r >= UserList.RecordCount) return false;
  return ReadRecords(r, 1, n) == 1;
}
