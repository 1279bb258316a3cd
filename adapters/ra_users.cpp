// USERS.BBS read a block of records at a time.
#include "adapters/ra_users.h"

#include <algorithm>
#include <cstring>

#include "kit/core/runtime.h"
#include "util/user_record.h"

// Reads fixed-size user records by two routes that share RaBase. Pages and single records come
// through the file handle into the caller's buffer, while a walk by names looks at two fields of
// each record in a mapping. OpenRaBase has to succeed first, and ReadWalkedRaUser needs the
// position a successful WalkRaUsers left in its UserWalk. The record count stays as it was at
// opening, whereas walks follow the file's present size.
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
  RaBase.hostPath = files.HostPath(path, err);
  return host::kOk;
}

std::size_t RaBaseCount() { return RaBase.records; }

int ReadRaUsers(std::int32_t first, int count, std::uint8_t* dest) {
  // count is not cut to the records left, so dest needs room for all count records.
  if (first < 0 || count <= 0 || static_cast<std::size_t>(first) >= RaBase.records) return 0;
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
  // With count 3, 3048 bytes are wanted; if 2500 arrive, whole is 2 and the 468 bytes from offset
  // 2032 are zeroed.
  const int whole = static_cast<int>(have / kUserRecordSize);
  // Bytes of a record that did not arrive whole are not a record.
  std::memset(dest + static_cast<std::size_t>(whole) * kUserRecordSize, 0, have % kUserRecordSize);
  return whole;
}

bool WalkRaUsers(UserWalk& w, NameTest test) {
  RaBaseState& b = RaBase;
  const host::FileStamp now = host::FileStampOf(b.hostPath);
  const host::FileStamp& was = b.map.stamp;
  // The first walk finds no stamp and maps here; later ones keep the mapping unless the file's
  // identity, its size or the lost-page count changed.
  if (!b.map.stamp.exists || host::MappedPagesLost() != b.lostSeen || now.inode != was.inode ||
      now.device != was.device || now.size != was.size) {
    b.lostSeen = host::MappedPagesLost();
    if (!host::MapFile(b.hostPath, b.map)) return false;
  }
  const std::uint8_t* p = b.map.data;
  // In a mapping of 2500 bytes records start at 0 and 1016; 2032 + 1016 passes the end, so the
  // walk stops.
  for (std::int64_t at = w.next; static_cast<std::size_t>(at) + kUserRecordSize <= b.map.size;
       at += static_cast<std::int64_t>(kUserRecordSize)) {
    ++w.index;
    // The length byte is capped at 35, so a damaged one cannot stretch the name beyond its field.
    const auto field = [&](std::size_t off) {
      return std::string_view(reinterpret_cast<const char*>(p + at + off + 1), std::min<std::size_t>(p[at + off], 35));
    };
    if (test(UserNames{field(0), field(266)})) {
      w.at = at;
      w.length = static_cast<std::uint32_t>(kUserRecordSize);
      w.next = at + static_cast<std::int64_t>(kUserRecordSize);
      return true;
    }
  }
  w.next = static_cast<std::int64_t>(b.map.size);
  return false;
}

bool ReadWalkedRaUser(const UserWalk& w, std::uint8_t* dest) {
  host::Files& files = host::CurrentFiles();
  CheckIo(files.Seek(RaBase.file, w.at));
  std::size_t have = 0;
  while (have < kUserRecordSize) {
    std::size_t got = 0;
    CheckIo(files.Read(RaBase.file, dest + have, kUserRecordSize - have, got));
    if (got == 0) break;  // the file shrank
    have += got;
  }
  if (have == kUserRecordSize) return true;
  std::memset(dest, 0, have);
  return false;
}

void CloseRaBase() {
  host::UnmapFile(RaBase.map);
  if (RaBase.file != host::kNoFile) host::CurrentFiles().Close(RaBase.file);
  RaBase = RaBaseState{};
}
