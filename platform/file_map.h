// Files as a reader of a board's files needs them: what the file at a host
// path is now (its stamp: identity, size, last change), and a file mapped
// for reading, so that a walk through a user base looks at the bytes it
// needs in the page cache itself, with no copy and no system call a block.
//
// A mapping is guarded: a board that cuts its file while the door has it
// mapped would end the door with SIGBUS at the first page past the new end.
// Such a page reads as zeros instead (a page of nothing is put in its
// place), and MappedPagesLost counts it, so that the reader knows its view
// is no longer the file and maps it afresh.
#pragma once

#include <cstddef>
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

// A read-only shared view of a file, as it was long when mapped.
struct FileMapping {
  const std::uint8_t* data = nullptr;  // nullptr for an empty file
  std::size_t size = 0;
  FileStamp stamp;                     // the file's when mapped
};

// Maps the whole file at the host path for reading; false (m empty) when it
// is no regular file or cannot be mapped. At most kMaxMappings are mapped
// at once.
constexpr int kMaxMappings = 8;
bool MapFile(const std::string& hostPath, FileMapping& m);
// Unmaps it and empties m.
void UnmapFile(FileMapping& m);
// Pages of the mappings found past their files' ends so far (each then
// reads as zeros).
std::uint64_t MappedPagesLost();

}  // namespace host
