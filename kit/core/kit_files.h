// Files as the door asks about them: whether one is there, and a file read a
// block at a time. The door reaches files only through these; the kit's own
// modules use the host's file service directly.
#pragma once

#include <cstddef>
#include <string_view>

// A file opened by OpenForReading; handle -1 is none.
struct KitFile {
  int handle = -1;
  bool IsOpen() const { return handle >= 0; }
};

// True when the file can be opened for reading (it is closed again). Read
// access only: a file the door may read but not write is there all the same.
bool FileExists(std::string_view path);

// Opens an existing file for reading; the DOS error, 0 on success.
int OpenForReading(std::string_view path, KitFile& f);

// Reads up to n bytes; how many arrived, 0 at the end of the file. A read
// error is a run-time error of the caller's call site (the file stays open
// for the caller to close).
std::size_t ReadBlock(KitFile& f, void* buf, std::size_t n);

// Closes the file if open; the DOS error of the close, 0 on success.
int CloseFile(KitFile& f);
