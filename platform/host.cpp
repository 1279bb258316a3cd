// The registry of current host implementations, the environment, and the
// headless keyboard and screen used when the process has no terminal.
#include "platform/host.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace host {
namespace {

// The pointers are borrowed: nothing here deletes them, so an installed object must outlive its
// stay in the registry.
struct HostRegistry {
  Files* files = nullptr;        // nullptr means the Linux default
  Clock* clock = nullptr;
  Keyboard* keyboard = nullptr;  // nullptr means the installed default
  Screen* screen = nullptr;
};
HostRegistry registry;

class NoKeyboard final : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
};

class NoScreen final : public Screen {
 public:
  void Present(const std::uint8_t*, int, int) override {}
  void Beep() override {}
  bool Attached() const override { return false; }
};

}  // namespace

// Several errno values fold into one code, so the result cannot be turned back. Anything unlisted,
// EIO for example, becomes kDiskReadError, even after a failed write.
int DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return kAccessDenied;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EBADF: return kInvalidHandle;
    case EAGAIN:
    case EBUSY: return kSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteError;
    default: return kDiskReadError;
  }
}

Keyboard& HeadlessKeyboard() { static NoKeyboard k; return k; }
Screen& HeadlessScreen() { static NoScreen s; return s; }

// The registry is read on each call, so a replacement counts from the next call; a reference kept
// from before still names the old object.
Files& CurrentFiles() { return registry.files ? *registry.files : LinuxFiles(); }
Clock& CurrentClock() { return registry.clock ? *registry.clock : LinuxClock(); }
Keyboard& CurrentKeyboard() { return registry.keyboard ? *registry.keyboard : HeadlessKeyboard(); }
Screen& CurrentScreen() { return registry.screen ? *registry.screen : HeadlessScreen(); }

// Returns the raw entry, null when the default was in use; passing it back to the same setter
// restores the earlier state.
Files* SetFiles(Files* f) { Files* p = registry.files; registry.files = f; return p; }
Clock* SetClock(Clock* c) { Clock* p = registry.clock; registry.clock = c; return p; }
Keyboard* SetKeyboard(Keyboard* k) { Keyboard* p = registry.keyboard; registry.keyboard = k; return p; }
Screen* SetScreen(Screen* s) { Screen* p = registry.screen; registry.screen = s; return p; }

std::optional<std::string> GetEnv(std::string_view name) {
  // Copied first because a string_view need not end in NUL, as getenv requires. A variable set to
  // nothing gives an empty string, not nullopt.
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

void KeepMemoryPrivate() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no NUL and cuts a long path silently, so a full buffer counts as failure: 4095
  // bytes are accepted, 4096 give an empty string.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace host
