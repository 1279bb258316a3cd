// Files at host paths as stat tells them, and guarded read-only mappings.
#include "platform/file_map.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host {

namespace {

// The mappings the SIGBUS handler may repair: their first and last bytes.
// Written only outside the handler, each slot's end before its start is
// published, so the handler sees a whole range or none.
struct Guarded {
  std::atomic<std::uintptr_t> begin{0}, end{0};
};
Guarded guarded[kMaxMappings];
std::atomic<std::uint64_t> pagesLost{0};
struct sigaction previousBus {};
bool handlerInstalled = false;

// A fault inside a mapping: the file was cut under it. The page becomes a
// private page of zeros, and the access that faulted goes on with it. Any
// other fault is not ours: the previous handler (or the default, which ends
// the program) gets it as the access faults again.
void OnBus(int sig, siginfo_t* info, void* context) {
  const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const Guarded& g : guarded) {
    const std::uintptr_t b = g.begin.load(std::memory_order_acquire);
    if (b == 0 || addr < b || addr >= g.end.load(std::memory_order_acquire)) continue;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* at = reinterpret_cast<void*>(addr & ~(page - 1));
    if (mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      pagesLost.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    break;
  }
  sigaction(SIGBUS, &previousBus, nullptr);
  if ((previousBus.sa_flags & SA_SIGINFO) && previousBus.sa_sigaction) previousBus.sa_sigaction(sig, info, context);
  else if (previousBus.sa_handler != SIG_DFL && previousBus.sa_handler != SIG_IGN) previousBus.sa_handler(sig);
}

bool InstallHandler() {
  if (handlerInstalled) return true;
  struct sigaction sa {};
  sa.sa_sigaction = OnBus;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  handlerInstalled = sigaction(SIGBUS, &sa, &previousBus) == 0;
  return handlerInstalled;
}

}  // namespace

FileStamp FileStampOf(const std::string& hostPath) {
  struct stat st {};
  FileStamp s;
  if (stat(hostPath.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::int64_t>(st.st_size);
  s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

bool MapFile(const std::string& hostPath, FileMapping& m) {
  UnmapFile(m);
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && InstallHandler();
  FileMapping got;
  if (ok) {
    got.stamp = FileStampOf(hostPath);
    got.stamp.size = static_cast<std::int64_t>(st.st_size);
    got.size = static_cast<std::size_t>(st.st_size);
  }
  if (ok && got.size > 0) {
    Guarded* slot = nullptr;
    for (Guarded& g : guarded)
      if (g.begin.load() == 0) slot = &g;
    void* p = slot ? mmap(nullptr, got.size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    ok = p != MAP_FAILED;
    if (ok) {
      got.data = static_cast<const std::uint8_t*>(p);
      slot->end.store(reinterpret_cast<std::uintptr_t>(p) + got.size, std::memory_order_release);
      slot->begin.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
    }
  }
  close(fd);
  if (ok) m = got;
  return ok;
}

void UnmapFile(FileMapping& m) {
  if (m.data) {
    const auto b = reinterpret_cast<std::uintptr_t>(m.data);
    for (Guarded& g : guarded)
      if (g.begin.load() == b) {
        g.begin.store(0, std::memory_order_release);
        g.end.store(0, std::memory_order_release);
      }
    munmap(const_cast<std::uint8_t*>(m.data), m.size);
  }
  m = FileMapping{};
}

std::uint64_t MappedPagesLost() { return pagesLost.load(std::memory_order_relaxed); }

}  // namespace host
