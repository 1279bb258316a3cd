// USERS.BBS read a block of records at a time.
#include "adapters/ra_users.h"

#include <cstring>

#include "kit/core/runtime.h"
#include "util/user_record.h"

RaBaseState RaBase;

int OpenRaBase(const std::string& path) {
  CloseRaBase();
  host::Files& files = host::CurrentFiles();
  int err = files.Open(path, host::open_mode::kRead, RaBase.file);
  if (err != host::kOk) {
    RaBase.file = host::kNoFile;
    return err;
  }
  std::int64_t size = 0;
  err = files.Size(RaBase.file, size);
  if (err != host::kOk) {
    CloseRaBase();
    return err;
  }
  // A trailing partial record is not a record.
  RaBase.records = static_cast<std::size_t>(size / static_cast<std::int64_t>(kUserRecordSize));
  return host::kOk;
}

std::size_t RaBaseCount() { return RaBase.records; }

int ReadRaUsers(std::int32_t first, int count, std::uint8_t* dest) {
  host::Files& files = host::CurrentFiles();
  CheckIo(files.Seek(RaBase.file, static_cast<std::int64_t>(first) * kUserRecordSize));
  const std::size_t want = static_cast<std::size_t>(count) * kUserRecordSize;
  std::size_t have = 0;
  while (have < want) {
    std::size_t got = 0;
    CheckIo(files.Read(RaBase.file, dest + have, want - have, got));
    if (got == 0) break;  // the file shrank since it was opened
    have += got;
  }
  const int whole = static_cast<int>(have / kUserRecordSize);
  // Bytes of a record that did not arrive whole are not a record.
  std::memset(dest + static_cast<std::size_t>(whole) * kUserRecordSize, 0, have % kUserRecordSize);
  return whole;
}

void CloseRaBase() {
  if (RaBase.file != host::kNoFile) host::CurrentFiles().Close(RaBase.file);
  RaBase = RaBaseState{};
}
