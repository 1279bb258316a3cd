// Whether a host path names a regular file, for a file another library
// opens itself (SQLite): the host's own opens already refuse anything else.
#pragma once

#include <string>

namespace host {

// True when the host path (symbolic links followed) is a regular file: not
// missing, nor a directory, FIFO, device or socket, whose open might wait
// for a writer or fail late.
bool IsRegularFile(const std::string& hostPath);

}  // namespace host
