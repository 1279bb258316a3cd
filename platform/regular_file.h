// Whether a host path names a regular file, for a file another library
// opens itself (SQLite): the host's own opens already refuse anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// True when the host path (symbolic links followed) is a regular file: not
// missing, nor a directory, FIFO, device or socket, whose open might wait
// for a writer or fail late.
bool IsRegularFile(const std::string& hostPath);

// The first n bytes of the regular file at the host path, read without
// locks or waiting (a file's header, to be looked at before another library
// opens the file); false when it is no regular file or holds fewer.
bool ReadFileStart(const std::string& hostPath, std::uint8_t* out, std::size_t n);

}  // namespace host
