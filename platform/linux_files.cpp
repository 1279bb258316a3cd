// Linux files for DOS-style paths.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host.h"

namespace host {
namespace {

bool PathExists(const std::string& p) {
  struct stat st{};
  return lstat(p.c_str(), &st) == 0;
}

// Finds an entry of dir whose name matches name case-insensitively.
bool FindCaseless(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

class LinuxFilesImpl final : public Files {
 public:
  std::string HostPath(std::string_view path, int& err) override {
    err = kOk;
    std::string p(path);
    for (char& c : p)
      if (c == '\\') c = '/';
    if (p.size() >= 2 && p[1] == ':' &&
        ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
      char drive = static_cast<char>(p[0] & ~0x20);
      auto root = GetEnv(std::string("DOS_DRIVE_") + drive);
      if (!root || root->empty()) {
        err = kInvalidDrive;
        return {};
      }
      std::string rest = p.substr(2);
      if (!rest.empty() && rest[0] != '/') rest = "/" + rest;
      p = *root + rest;
    }
    // Resolve component by component, case-insensitively where the exact
    // name does not exist.
    std::string out;
    std::size_t i = 0;
    if (!p.empty() && p[0] == '/') {
      out = "/";
      i = 1;
    }
    while (i <= p.size()) {
      std::size_t j = p.find('/', i);
      if (j == std::string::npos) j = p.size();
      std::string comp = p.substr(i, j - i);
      if (!comp.empty()) {
        std::string base = out;
        std::string cand = base.empty() ? comp : (base.back() == '/' ? base + comp : base + "/" + comp);
        if (!PathExists(cand) && comp != "." && comp != "..") {
          std::string found;
          if (FindCaseless(base, comp, found))
            cand = base.empty() ? found : (base.back() == '/' ? base + found : base + "/" + found);
        }
        out = cand;
      }
      if (j == p.size()) break;
      if (j == p.size() - 1 && !out.empty() && out.back() != '/') out += '/';
      i = j + 1;
    }
    return out;
  }

  int Open(std::string_view path, std::uint8_t mode, FileHandle& out) override {
    out = kNoFile;
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    int flags = O_CLOEXEC;
    switch (mode & 0x07) {
      case 0: flags |= O_RDONLY; break;
      case 1: flags |= O_WRONLY; break;
      default: flags |= O_RDWR; break;
    }
    int fd = ::open(hp.c_str(), flags);
    if (fd < 0) return DosErrorFromErrno(errno);
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return kAccessDenied;
    }
    out = fd;
    return kOk;
  }

  int Create(std::string_view path, FileHandle& out) override {
    out = kNoFile;
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    int fd = ::open(hp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return DosErrorFromErrno(errno);
    out = fd;
    return kOk;
  }

  int OpenAppend(std::string_view path, FileHandle& out) override {
    out = kNoFile;
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    int fd = ::open(hp.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return DosErrorFromErrno(errno);
    out = fd;
    return kOk;
  }

  int Read(FileHandle f, void* buf, std::size_t n, std::size_t& got) override {
    got = 0;
    if (f < 0) return kFileNotOpen;
    while (got < n) {
      ssize_t r = ::read(f, static_cast<char*>(buf) + got, n - got);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno == EBADF ? kFileNotOpen : kDiskReadError;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return kOk;
  }

  int Write(FileHandle f, const void* buf, std::size_t n) override {
    if (f < 0) return kFileNotOpen;
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::write(f, static_cast<const char*>(buf) + done, n - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno == EBADF ? kFileNotOpen : kDiskWriteError;
      }
      done += static_cast<std::size_t>(r);
    }
    return kOk;
  }

  int Seek(FileHandle f, std::int64_t pos) override {
    if (f < 0) return kFileNotOpen;
    if (lseek(f, pos, SEEK_SET) < 0) return DosErrorFromErrno(errno);
    return kOk;
  }

  int Tell(FileHandle f, std::int64_t& pos) override {
    if (f < 0) return kFileNotOpen;
    off_t r = lseek(f, 0, SEEK_CUR);
    if (r < 0) return DosErrorFromErrno(errno);
    pos = r;
    return kOk;
  }

  int Size(FileHandle f, std::int64_t& size) override {
    if (f < 0) return kFileNotOpen;
    struct stat st{};
    if (fstat(f, &st) != 0) return DosErrorFromErrno(errno);
    size = st.st_size;
    return kOk;
  }

  int Sync(FileHandle f) override {
    if (f < 0) return kFileNotOpen;
    if (fsync(f) != 0 && errno != EINVAL) return kDiskWriteError;
    return kOk;
  }

  int Close(FileHandle f) override {
    if (f < 0) return kFileNotOpen;
    if (::close(f) != 0) return kDiskWriteError;
    return kOk;
  }

  int Erase(std::string_view path) override {
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    if (unlink(hp.c_str()) != 0) return DosErrorFromErrno(errno);
    return kOk;
  }

  bool Exists(std::string_view path, std::uint8_t attrMask) override {
    int err;
    std::string hp = HostPath(path, err);
    if (err) return false;
    struct stat st{};
    if (stat(hp.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return (attrMask & 0x10) != 0;
    return true;
  }

  int GetCurrentDir(std::string& out) override {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return DosErrorFromErrno(errno);
    out = buf;
    return kOk;
  }

  int ChangeDir(std::string_view path) override {
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    if (chdir(hp.c_str()) != 0) return errno == ENOENT ? kPathNotFound : DosErrorFromErrno(errno);
    return kOk;
  }
};

}  // namespace

Files& LinuxFiles() {
  static LinuxFilesImpl f;
  return f;
}

}  // namespace host
