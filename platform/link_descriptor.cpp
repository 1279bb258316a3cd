// Whether a descriptor of the program is the connection behind a port.
#include <sys/stat.h>

#include <optional>

#include "platform/link_setting.h"
#include "platform/linux_link.h"

namespace host {
namespace {

constexpr std::uint16_t kNoPort = 255;  // the session without a caller

// Two descriptors, or a descriptor and a path, are one file when device and
// inode agree (every open of one terminal, every copy of one socket).
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool DescriptorIs(int fd, const struct stat& st) {
  struct stat other{};
  return ::fstat(fd, &other) == 0 && SameFile(st, other);
}

}  // namespace

bool LinkUsesDescriptor(std::uint16_t port, int fd) {
  if (port == kNoPort) return false;
  std::optional<LinkSetting> s = PortSetting(port);
  struct stat st{};
  if (!s || ::fstat(fd, &st) != 0) return false;
  switch (s->kind) {
    case LinkKind::kStdio: return DescriptorIs(0, st) || DescriptorIs(1, st);
    case LinkKind::kDescriptor: return DescriptorIs(s->fd, st);
    case LinkKind::kDevice: {
      struct stat dev{};
      return ::stat(s->path.c_str(), &dev) == 0 && SameFile(st, dev);
    }
    case LinkKind::kTcp: return false;  // a connection the door makes itself is none of its descriptors yet
  }
  return false;
}

}  // namespace host
