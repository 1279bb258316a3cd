// The kind of file at a host path, from stat.
#include "platform/regular_file.h"

#include <sys/stat.h>

namespace host {

bool IsRegularFile(const std::string& hostPath) {
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace host
