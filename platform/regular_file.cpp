// The kind of file at a host path, from stat.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

bool IsRegularFile(const std::string& hostPath) {
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadFileStart(const std::string& hostPath, std::uint8_t* out, std::size_t n) {
  // O_NONBLOCK: a FIFO put in the file's place answers at once.
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  std::size_t have = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (have < n) {
      const ssize_t got = pread(fd, out + have, n - have, static_cast<off_t>(have));
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
  }
  close(fd);
  return have == n;
}

}  // namespace host
