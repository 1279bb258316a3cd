// The registry of running doors' monitor sockets: links named by process id
// in the user's own directories.
#include "platform/monitor_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>

#include "platform/host.h"

namespace host {
namespace {

struct RegistryState {
  std::vector<int> dirFds;  // the directories that hold this process's entry
  std::string name;         // the entry's name: this process's id
  std::string target;       // the socket the entry names
};

RegistryState Registry;

std::string Reason(const std::string& dir, const std::string& what) { return dir + ": " + what; }

// The directory at path, when it is a directory of this user that no other
// user may enter (made first, mode 0700, when make); -1 and why otherwise.
// The last component is never followed.
int OpenOwnDirectory(const std::string& path, bool make, std::string& why) {
  if (make && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    why = Reason(path, std::string("cannot make it: ") + std::strerror(errno));
    return -1;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = Reason(path, errno == ELOOP || errno == ENOTDIR ? "a symbolic link or a file is in its place"
                                                          : std::string(std::strerror(errno)));
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    why = Reason(path, "another user's directory is in its place");
  } else if ((st.st_mode & 077) != 0) {
    why = Reason(path, "other users may enter it");
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// A process id as an entry names it: digits only, no leading zero.
bool ParsePid(const char* name, pid_t& pid) {
  if (name[0] < '1' || name[0] > '9') return false;
  long long v = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9' || v > INT_MAX / 10) return false;
    v = v * 10 + (*p - '0');
  }
  if (v > INT_MAX) return false;
  pid = static_cast<pid_t>(v);
  return true;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Calls visit(name, pid) for every entry of the directory at fd (links with
// a process id for a name); removes those of processes that have gone.
template <class Visit>
void EachEntry(int fd, Visit visit) {
  // A descriptor of its own, so that reading the directory moves no offset
  // that fd shares.
  int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return;
  DIR* d = ::fdopendir(own);
  if (!d) {
    ::close(own);
    return;
  }
  while (dirent* e = ::readdir(d)) {
    pid_t pid = 0;
    if (!ParsePid(e->d_name, pid)) continue;
    struct stat st{};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) continue;
    if (ProcessGone(pid)) {
      ::unlinkat(fd, e->d_name, 0);
      continue;
    }
    visit(e->d_name, pid);
  }
  ::closedir(d);
}

// The target of the link name in the directory at fd; empty when it is none.
std::string ReadEntry(int fd, const char* name) {
  char buf[PATH_MAX];
  ssize_t n = ::readlinkat(fd, name, buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::vector<std::string> MonitorRegistryDirs() {
  if (auto own = GetEnv("DOLK_MONITOR_REGISTRY"); own && !own->empty() && (*own)[0] == '/') return {*own};
  const std::string uid = std::to_string(::geteuid());
  std::vector<std::string> dirs;
  if (auto xdg = GetEnv("XDG_RUNTIME_DIR"); xdg && !xdg->empty() && (*xdg)[0] == '/')
    dirs.push_back(*xdg + (xdg->back() == '/' ? "" : "/") + "dolk");
  const std::string run = "/run/user/" + uid;
  struct stat st{};
  if (::stat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (dirs.empty() || dirs[0] != run + "/dolk"))
    dirs.push_back(run + "/dolk");
  dirs.push_back("/tmp/dolk-" + uid);
  return dirs;
}

bool RegisterMonitorSocket(std::string_view socketPath, const std::vector<std::string>& dirs,
                           std::string* whyNot) {
  UnregisterMonitorSocket();
  auto& r = Registry;
  r.name = std::to_string(::getpid());
  r.target.assign(socketPath);
  std::string firstWhy;
  for (const std::string& dir : dirs) {
    std::string why;
    int fd = OpenOwnDirectory(dir, true, why);
    if (fd >= 0) {
      EachEntry(fd, [](const char*, pid_t) {});  // the entries of doors that were killed go
      // An entry of this process id is a dead process's: this one has made none.
      ::unlinkat(fd, r.name.c_str(), 0);
      if (::symlinkat(r.target.c_str(), fd, r.name.c_str()) == 0) {
        r.dirFds.push_back(fd);
        continue;
      }
      why = Reason(dir, std::string("cannot make the entry: ") + std::strerror(errno));
      ::close(fd);
    }
    if (firstWhy.empty()) firstWhy = why;
  }
  if (!r.dirFds.empty()) return true;
  if (whyNot) *whyNot = firstWhy.empty() ? "no registry directory" : firstWhy;
  return false;
}

void UnregisterMonitorSocket() {
  auto& r = Registry;
  for (int fd : r.dirFds) {
    if (ReadEntry(fd, r.name.c_str()) == r.target) ::unlinkat(fd, r.name.c_str(), 0);
    ::close(fd);
  }
  r = RegistryState{};
}

std::vector<MonitorRegistryEntry> ReadMonitorRegistry(const std::vector<std::string>& dirs) {
  std::vector<MonitorRegistryEntry> entries;
  std::set<std::string> seen;
  for (const std::string& dir : dirs) {
    std::string why;
    int fd = OpenOwnDirectory(dir, false, why);
    if (fd < 0) continue;
    EachEntry(fd, [&](const char* name, pid_t pid) {
      std::string target = ReadEntry(fd, name);
      if (target.empty() || target[0] != '/' || !seen.insert(target).second) return;
      entries.push_back(MonitorRegistryEntry{pid, std::move(target)});
    });
    ::close(fd);
  }
  return entries;
}

}  // namespace host
