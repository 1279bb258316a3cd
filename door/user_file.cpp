// The user file and the page buffer.
#include "door/user_file.h"

#include <algorithm>
#include <cstring>

#include "door/command_line.h"
#include "door/config.h"
#include "kit/core/kit_files.h"
#include "kit/core/runtime.h"
#include "kit/services/log.h"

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
  UserBaseFamily family = UserBaseFamily::kDetect;
  if (!DoorConfig.UserBase.empty() && !ParseUserBaseFamily(DoorConfig.UserBase, family))
    WriteLog("VOK_USER.CFG: line 7 names no kind of user base (RA, SYNCHRONET, ENIGMA, MYSTIC, TABLE); "
             "the kind is told by line 1");
  const std::string location = DoorOptions.Users.empty() ? DoorConfig.BbsPath.str() : DoorOptions.Users;
  UserList.Base = LocateUserBase(location, family);
  UserList.BaseChosen = true;
}

bool UserBaseThere(std::string& tried) {
  if (!UserList.BaseChosen) ChooseUserBase();
  tried = UserList.Base.path;
  if (UserList.Base.kind == UserBaseKind::kRa) return FileExists(tried);
  return OpenUserSource(UserList.Base);
}

void OpenUserFile() {
  host::Files& files = host::CurrentFiles();
  if (UserList.UserFile != host::kNoFile) files.Close(UserList.UserFile);
  UserList.UserFile = host::kNoFile;
  if (!UserList.BaseChosen) ChooseUserBase();
  std::int64_t n = 0;
  if (UserList.Base.kind == UserBaseKind::kRa) {
    CheckIo(files.Open(UserList.Base.path, host::open_mode::kRead, UserList.UserFile));
    std::int64_t size = 0;
    CheckIo(files.Size(UserList.UserFile, size));
    // A trailing partial record is not a record.
    n = size / static_cast<std::int64_t>(kUserRecordSize);
  } else {
    if (!UserSource.open && !OpenUserSource(UserList.Base)) RunError(host::kFileNotFound);
    n = UserSourceCount();
  }
  UserList.RecordCount = static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX));
  UserList.PageCount = UserList.RecordCount / kPageSlots;
  if (UserList.PageCount * kPageSlots != UserList.RecordCount) ++UserList.PageCount;
}

void CloseUserFile() {
  CloseUserSource();
  if (UserList.UserFile == host::kNoFile) return;
  host::CurrentFiles().Close(UserList.UserFile);
  UserList.UserFile = host::kNoFile;
}

int ReadUserRecords(std::int32_t first, int count, std::uint8_t* dest) {
  if (UserList.Base.kind != UserBaseKind::kRa) return ReadUserSource(first, count, dest);
  host::Files& files = host::CurrentFiles();
  CheckIo(files.Seek(UserList.UserFile, static_cast<std::int64_t>(first) * kUserRecordSize));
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

int ReadUserNames(std::int32_t first, int count, std::uint8_t* dest, bool& whole) {
  whole = UserList.Base.kind == UserBaseKind::kRa;
  if (whole) return ReadUserRecords(first, count, dest);
  return ReadUserSource(first, count, dest, RecordPart::kNames);
}

void LoadPage(std::int32_t first, std::int32_t last) {
  ClearPage();
  if (first < 0 || first >= UserList.RecordCount || last < first) return;
  std::int64_t end = std::min<std::int64_t>({static_cast<std::int64_t>(last) + 1,
                                             UserList.RecordCount,
                                             static_cast<std::int64_t>(first) + kPageSlots});
  ReadUserRecords(first, static_cast<int>(end - first), Slot(1).Data());
}

void ClearPage() {
  for (int n = 1; n <= kPageSlots; ++n) std::memset(Slot(n).Data(), 0, 35);
}

bool ReadRecord(std::int32_t r, int n) {
  if (r < 0 || r >= UserList.RecordCount) return false;
  return ReadUserRecords(r, 1, Slot(n).Data()) == 1;
}
