// What a file at a host path is now, for a reader that must notice a board
// changing it: its identity, size and last change (FileStampOf).
#pragma once

#include <cstdint>
#include <string>

namespace host {

// A file as stat tells it; two stamps of one file differ once it was
// replaced, grown, cut or written.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;  // mtime and ctime, nanoseconds since 1970
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at the host path (symbolic links followed); one
// that does not exist (or cannot be looked at) has exists false and nothing
// else set.
FileStamp FileStampOf(const std::string& hostPath);

}  // namespace host
