// Linux files for DOS-style paths: drive mapping, case-insensitive lookup,
// DOS access modes, and DOS sharing kept between processes.
//
// Sharing is kept with open-file-description locks on a few bytes far beyond
// any data a board keeps (kLockBase), so they never meet a board's own record
// locks. Every open handle holds a shared lock on each byte that says what it
// does and what it denies others:
//   kLockBase + 0  the handle reads
//   kLockBase + 1  the handle writes
//   kLockBase + 2  the handle denies reading
//   kLockBase + 3  the handle denies writing
// An opener sets its own bytes, then looks for another description's lock on
// the bytes its mode conflicts with; any found refuses the open. The gate byte
// kLockBase + 4 serialises these steps: writable handles take it exclusively,
// read-only ones (which can take only shared locks) take it shared, so a
// writer never passes another opener unseen. The locks belong to the
// descriptor and go with Close (or the process).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace host {
namespace {

constexpr off_t kLockBase = 0x7FFFFFFF00;
constexpr off_t kReadsByte = 0, kWritesByte = 1, kDeniesReadByte = 2, kDeniesWriteByte = 3,
                kGateByte = 4;

// What an open handle does and what it denies other handles.
struct Sharing {
  bool reads = false;
  bool writes = false;
  bool denyRead = false;
  bool denyWrite = false;
};

// Decodes a DOS open-mode byte; false for access or sharing codes DOS does
// not define. Compatibility mode counts as deny-none: it conflicts only
// through its own access (a compatibility writer meets deny-write holders).
bool DecodeMode(std::uint8_t mode, Sharing& s) {
  switch (mode & 0x07) {
    case 0: s.reads = true; break;
    case 1: s.writes = true; break;
    case 2: s.reads = s.writes = true; break;
    default: return false;
  }
  switch ((mode >> 4) & 0x07) {
    case 0:  // compatibility
    case 4: break;  // deny-none
    case 1: s.denyRead = s.denyWrite = true; break;
    case 2: s.denyWrite = true; break;
    case 3: s.denyRead = true; break;
    default: return false;
  }
  return true;
}

// The sharing of DOS create and append opens: read-write, compatibility.
constexpr Sharing kCompatReadWrite{true, true, false, false};

int SetLock(int fd, short type, off_t byte, int cmd) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + byte;
  fl.l_len = 1;
  int r;
  do r = fcntl(fd, cmd, &fl);
  while (r != 0 && errno == EINTR);
  return r;
}

// True when another open file description holds a lock on the byte.
bool HeldByOther(int fd, off_t byte) {
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + byte;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Takes the sharing locks for a fresh readable descriptor. kAccessDenied when
// another holder's mode conflicts. A file system that keeps no locks leaves
// sharing unenforced rather than failing every open.
int ClaimSharing(int fd, const Sharing& s, bool writable) {
  if (SetLock(fd, writable ? F_WRLCK : F_RDLCK, kGateByte, F_OFD_SETLKW) != 0) return kOk;
  const std::pair<bool, off_t> marks[] = {
      {s.reads, kReadsByte}, {s.writes, kWritesByte},
      {s.denyRead, kDeniesReadByte}, {s.denyWrite, kDeniesWriteByte}};
  for (const auto& [on, byte] : marks)
    if (on) SetLock(fd, F_RDLCK, byte, F_OFD_SETLK);  // shared only: cannot conflict
  bool conflict = (s.reads && HeldByOther(fd, kDeniesReadByte)) ||
                  (s.writes && HeldByOther(fd, kDeniesWriteByte)) ||
                  (s.denyRead && HeldByOther(fd, kReadsByte)) ||
                  (s.denyWrite && HeldByOther(fd, kWritesByte));
  SetLock(fd, F_UNLCK, kGateByte, F_OFD_SETLK);
  return conflict ? kAccessDenied : kOk;
}

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// DOS name comparison: ASCII letters without case, every other byte exact.
bool SameNameCaseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::string Join(const std::string& base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (base.back() == '/') return base + std::string(name);
  return base + "/" + std::string(name);
}

bool PathExists(const std::string& p) {
  struct stat st{};
  return lstat(p.c_str(), &st) == 0;
}

// The entry of dir matching name case-insensitively; of several, the first in
// byte order, so the choice does not depend on directory order.
bool FindCaseless(const std::string& dir, std::string_view name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == ".." || !SameNameCaseless(n, name)) continue;
    if (!ok || n < found) found = n;
    ok = true;
  }
  closedir(d);
  return ok;
}

// The component name under base: the exact name when it exists, else a
// case-insensitive match, else the name as given.
std::string Resolve(const std::string& base, std::string_view name) {
  std::string exact = Join(base, name);
  if (name == "." || name == ".." || PathExists(exact)) return exact;
  std::string found;
  return FindCaseless(base, name, found) ? Join(base, found) : exact;
}

// A missing file is error 2, a missing directory on the way to it error 3.
int NotFoundError(const std::string& hostPath, int err) {
  int e = DosErrorFromErrno(err);
  if (e != kFileNotFound) return e;
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return e;
  std::string parent = slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat st{};
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  return e;
}

class LinuxFilesImpl final : public Files {
 public:
  std::string HostPath(std::string_view path, int& err) override {
    err = kOk;
    path = path.substr(0, path.find('\0'));  // a DOS path ends at its first NUL
    std::string p(path);
    for (char& c : p)
      if (c == '\\') c = '/';
    std::string out;  // resolved so far: empty (relative), "/", or no trailing slash
    std::size_t i = 0;
    if (p.size() >= 2 && p[1] == ':' && FoldCase(p[0]) >= 'A' && FoldCase(p[0]) <= 'Z') {
      auto root = GetEnv(std::string("DOS_DRIVE_") + FoldCase(p[0]));
      if (!root || root->empty()) {
        err = kInvalidDrive;
        return {};
      }
      out = *root;  // taken as given; "C:NAME" counts as "C:\NAME"
      while (out.size() > 1 && out.back() == '/') out.pop_back();
      i = 2;
    } else if (!p.empty() && p[0] == '/') {
      out = "/";
    }
    while (i < p.size()) {
      std::size_t j = p.find('/', i);
      if (j == std::string::npos) j = p.size();
      if (j > i) out = Resolve(out, std::string_view(p).substr(i, j - i));
      i = j + 1;
    }
    if (!p.empty() && p.back() == '/' && !out.empty() && out.back() != '/') out += '/';
    return out;
  }

  int Open(std::string_view path, std::uint8_t mode, FileHandle& out) override {
    return OpenExisting(path, mode, 0, out);
  }

  int OpenNoFollow(std::string_view path, std::uint8_t mode, FileHandle& out) override {
    return OpenExisting(path, mode, O_NOFOLLOW, out);
  }

  // An existing file by its DOS path, in the mode's sharing, with the extra
  // open flags.
  int OpenExisting(std::string_view path, std::uint8_t mode, int flags, FileHandle& out) {
    out = kNoFile;
    Sharing s;
    if (!DecodeMode(mode, s)) return kAccessDenied;
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    return OpenHost(hp, s, flags, false, out);
  }

  int Create(std::string_view path, FileHandle& out, FileOwner owner) override {
    out = kNoFile;
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    int flags = O_CREAT | (owner == FileOwner::kSession ? O_NOFOLLOW : 0);
    return OpenHost(hp, kCompatReadWrite, flags, true, out);
  }

  int OpenAppend(std::string_view path, FileHandle& out) override {
    out = kNoFile;
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    return OpenHost(hp, kCompatReadWrite, O_CREAT | O_APPEND, false, out);
  }

  int Read(FileHandle f, void* buf, std::size_t n, std::size_t& got) override {
    got = 0;
    auto h = handles_.find(f);
    if (h == handles_.end()) return kFileNotOpen;
    Handle& hd = h->second;
    if (!hd.reads) return kAccessDenied;
    char* out = static_cast<char*>(buf);
    // Small reads of a read-only handle (a display file, 128 bytes at a
    // time) are served from one larger read ahead, for one handle at a time;
    // anything else reads the descriptor directly.
    if (!hd.writes && n <= kSmallRead) {
      if (ahead_.owner != f) {
        if (int e = GiveBackReadAhead(); e != kOk) return e;
        ahead_.owner = f;
      }
      while (got < n) {
        if (ahead_.at == ahead_.size) {
          ahead_.at = ahead_.size = 0;
          if (int e = ReadFully(f, ahead_.bytes.data(), ahead_.bytes.size(), ahead_.size); e != kOk) return e;
          if (ahead_.size == 0) break;
        }
        std::size_t k = std::min(n - got, ahead_.size - ahead_.at);
        std::memcpy(out + got, ahead_.bytes.data() + ahead_.at, k);
        ahead_.at += k;
        got += k;
      }
      return kOk;
    }
    if (ahead_.owner == f) {  // read ahead before: given out first
      std::size_t k = std::min(n, ahead_.size - ahead_.at);
      std::memcpy(out, ahead_.bytes.data() + ahead_.at, k);
      ahead_.at += k;
      got = k;
    }
    std::size_t more = 0;
    int e = ReadFully(f, out + got, n - got, more);
    got += more;
    return e;
  }

  int Write(FileHandle f, const void* buf, std::size_t n) override {
    auto h = handles_.find(f);
    if (h == handles_.end()) return kFileNotOpen;
    if (!h->second.writes) return kAccessDenied;
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::write(f, static_cast<const char*>(buf) + done, n - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        int e = DosErrorFromErrno(errno);
        return e == kDiskReadError ? kDiskWriteError : e;  // an unlisted error, on a write
      }
      done += static_cast<std::size_t>(r);
    }
    return kOk;
  }

  int Seek(FileHandle f, std::int64_t pos) override {
    if (!handles_.count(f)) return kFileNotOpen;
    if (ahead_.owner == f) ahead_.Drop();  // what was read ahead is of the old position
    if (lseek(f, pos, SEEK_SET) < 0) return DosErrorFromErrno(errno);
    return kOk;
  }

  int Tell(FileHandle f, std::int64_t& pos) override {
    if (!handles_.count(f)) return kFileNotOpen;
    off_t r = lseek(f, 0, SEEK_CUR);
    if (r < 0) return DosErrorFromErrno(errno);
    pos = r - (ahead_.owner == f ? static_cast<off_t>(ahead_.size - ahead_.at) : 0);
    return kOk;
  }

  int Size(FileHandle f, std::int64_t& size) override {
    if (!handles_.count(f)) return kFileNotOpen;
    struct stat st{};
    if (fstat(f, &st) != 0) return DosErrorFromErrno(errno);
    size = st.st_size;
    return kOk;
  }

  int Sync(FileHandle f) override {
    if (!handles_.count(f)) return kFileNotOpen;
    if (fsync(f) != 0 && errno != EINVAL) return kDiskWriteError;
    return kOk;
  }

  int Close(FileHandle f) override {
    if (!handles_.erase(f)) return kFileNotOpen;
    if (ahead_.owner == f) ahead_.Drop();
    if (::close(f) != 0 && errno != EINTR) return kDiskWriteError;
    return kOk;
  }

  int Erase(std::string_view path, FileOwner owner) override {
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    if (owner == FileOwner::kSession) {
      // Only a regular file is the session's own; a link planted in its place
      // stays, and so does what it points to.
      struct stat st{};
      if (lstat(hp.c_str(), &st) != 0) return NotFoundError(hp, errno);
      if (!S_ISREG(st.st_mode)) return kAccessDenied;
    }
    if (unlink(hp.c_str()) != 0) return NotFoundError(hp, errno);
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
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
      if (errno != ERANGE) return DosErrorFromErrno(errno);
      buf.resize(buf.size() * 2);
    }
    out = buf.data();
    return kOk;
  }

  int ChangeDir(std::string_view path) override {
    int err;
    std::string hp = HostPath(path, err);
    if (err) return err;
    if (chdir(hp.c_str()) != 0) {
      int e = DosErrorFromErrno(errno);
      return e == kFileNotFound ? kPathNotFound : e;  // DOS names a missing directory a path
    }
    return kOk;
  }

 private:
  struct Handle {
    bool reads = false;   // DOS access allows Read
    bool writes = false;  // DOS access allows Write
  };

  static constexpr std::size_t kSmallRead = 1024;  // reads this small are read ahead

  // Bytes read ahead for one handle: read from its descriptor, not yet given
  // out from at.
  struct ReadAhead {
    FileHandle owner = kNoFile;
    std::array<char, 8 * 1024> bytes;
    std::size_t at = 0, size = 0;
    void Drop() {
      owner = kNoFile;
      at = size = 0;
    }
  };

  // Another handle reads small: the owner's descriptor goes back to where
  // its reader is.
  int GiveBackReadAhead() {
    const std::size_t unread = ahead_.size - ahead_.at;
    const FileHandle owner = ahead_.owner;
    ahead_.Drop();
    if (owner != kNoFile && unread > 0 && lseek(owner, -static_cast<off_t>(unread), SEEK_CUR) < 0)
      return DosErrorFromErrno(errno);
    return kOk;
  }

  // Reads up to n bytes, going on after interrupted and short reads until
  // the end of the file.
  static int ReadFully(int fd, char* out, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
      ssize_t r = ::read(fd, out + got, n - got);
      if (r < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno);
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return kOk;
  }

  // Opens a resolved host path with the given sharing. A write-only handle is
  // readable underneath when the file allows, because the sharing locks need
  // a readable descriptor; Read still refuses it. A file that is not
  // readable to this process at all gets a write-only descriptor, which holds
  // no sharing locks: such a handle is not seen by other openers.
  //
  // The open itself never blocks (a FIFO would wait for its other end): it is
  // made non-blocking, and only a regular file is kept, in blocking mode.
  // O_NOFOLLOW in extraFlags refuses a symbolic link at the last component.
  int OpenHost(const std::string& hp, const Sharing& s, int extraFlags, bool truncate,
               FileHandle& out) {
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extraFlags;
    int fd;
    if (s.writes) {
      fd = ::open(hp.c_str(), flags | O_RDWR, 0666);
      if (fd < 0 && errno == EACCES && !s.reads) fd = ::open(hp.c_str(), flags | O_WRONLY, 0666);
    } else {
      fd = ::open(hp.c_str(), flags | O_RDONLY);
    }
    if (fd < 0) {
      // A link refused by O_NOFOLLOW, or a FIFO or device with nobody at its
      // other end: not a file to open.
      if ((errno == ELOOP && (extraFlags & O_NOFOLLOW)) || errno == ENXIO) return kAccessDenied;
      return NotFoundError(hp, errno);
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return kAccessDenied;
    }
    int accmode = fcntl(fd, F_GETFL) & O_ACCMODE;
    if (accmode != O_WRONLY) {  // a write-only descriptor cannot hold shared locks
      int e = ClaimSharing(fd, s, accmode == O_RDWR);
      if (e != kOk) {
        ::close(fd);
        return e;
      }
    }
    if (truncate && ftruncate(fd, 0) != 0) {
      int e = DosErrorFromErrno(errno);
      ::close(fd);
      return e;
    }
    handles_[fd] = Handle{s.reads, s.writes};
    out = fd;
    return kOk;
  }

  std::unordered_map<FileHandle, Handle> handles_;  // handles opened here, by descriptor
  ReadAhead ahead_;                                 // the one read ahead
};

}  // namespace

Files& LinuxFiles() {
  static LinuxFilesImpl f;
  return f;
}

}  // namespace host
