// The host layer: the DOS, BIOS and console services the kit was written
// against, provided on Linux.
//
// Kit and door code reach the host only through these thin interfaces and
// procedures. Each service has a Linux implementation that is current by
// default; tests put a fake in place with a ScopedHost guard, which puts the
// previous implementation back when it goes out of scope. These are the only
// interfaces with virtual functions in the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/ticks.h"

namespace host {

// ---------------------------------------------------------------------------
// Errors are DOS error numbers, the ones a board's sysop knows. 0 is success.
enum DosError : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidDrive = 15,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kSharingViolation = 32,
};

// Maps a host errno value to the DOS error number. The one place where host
// errors become DOS errors.
int DosErrorFromErrno(int err);

// ---------------------------------------------------------------------------
// Files and directories.
//
// Paths are DOS-style strings: "\" and "/" both separate, a drive prefix such
// as "C:" maps to the host directory named by DOS_DRIVE_C, and every component
// is matched case-insensitively (ASCII letters) when the exact name does not
// exist; of several such matches the first in byte order is taken.
//
// Open modes are DOS open-mode bytes: bits 0-2 access (0 read, 1 write,
// 2 read-write), bits 4-6 sharing (0x00 compatibility, 0x10 deny-all,
// 0x20 deny-write, 0x30 deny-read, 0x40 deny-none). Sharing holds between
// processes (and between handles of one process): an open whose access or
// sharing conflicts with a handle already open fails with kAccessDenied (5),
// as do access or sharing codes DOS does not define. Compatibility mode
// counts as deny-none and conflicts only through its access (a compatibility
// writer meets deny-write and deny-all holders). Create and OpenAppend open
// read-write in compatibility mode. Only regular files open: a directory, a
// FIFO, a device or a socket at the path fails with 5, and no open waits for
// the other end of a FIFO.
namespace open_mode {
constexpr std::uint8_t kRead = 0x00;
constexpr std::uint8_t kWrite = 0x01;
constexpr std::uint8_t kReadWrite = 0x02;
constexpr std::uint8_t kDenyAll = 0x10;
constexpr std::uint8_t kDenyWrite = 0x20;
constexpr std::uint8_t kDenyRead = 0x30;
constexpr std::uint8_t kDenyNone = 0x40;
}  // namespace open_mode

using FileHandle = int;  // -1 is no file
constexpr FileHandle kNoFile = -1;

// Whose file Create and Erase deal with. The board's own files (its log,
// USERON.BBS, EXITINFO.BBS) are taken as the board set them up, through a
// symbolic link if it made one. A file the door makes for its session
// (UserDoes.<node>) is never reached through a symbolic link at the path's
// last component: Create refuses one with 5, and Erase removes only a
// regular file, so a planted link and what it points to stay untouched.
enum class FileOwner : std::uint8_t { kBoard, kSession };

class Files {
 public:
  virtual ~Files() = default;
  // Opens an existing file.
  virtual int Open(std::string_view path, std::uint8_t mode, FileHandle& out) = 0;
  // Opens an existing file that others may write in a shared directory (a
  // node message): a symbolic link at the path's last component is refused
  // with 5, as Open refuses anything but a regular file, so a link planted
  // there shows nothing it points to. A fake that does not model links
  // opens as Open does.
  virtual int OpenNoFollow(std::string_view path, std::uint8_t mode, FileHandle& out) {
    return Open(path, mode, out);
  }
  // Creates a file (an existing one is truncated), opened read-write. Keeps
  // the case of an existing match, else uses the name as given.
  virtual int Create(std::string_view path, FileHandle& out, FileOwner owner = FileOwner::kBoard) = 0;
  // Opens for appending, creating the file when it is missing; never truncates.
  virtual int OpenAppend(std::string_view path, FileHandle& out) = 0;
  // Reads up to n bytes; got tells how many arrived (0 at end of file).
  virtual int Read(FileHandle f, void* buf, std::size_t n, std::size_t& got) = 0;
  // Writes all n bytes or fails.
  virtual int Write(FileHandle f, const void* buf, std::size_t n) = 0;
  virtual int Seek(FileHandle f, std::int64_t pos) = 0;
  virtual int Tell(FileHandle f, std::int64_t& pos) = 0;
  virtual int Size(FileHandle f, std::int64_t& size) = 0;
  virtual int Sync(FileHandle f) = 0;  // flush to disk
  virtual int Close(FileHandle f) = 0;
  virtual int Erase(std::string_view path, FileOwner owner = FileOwner::kBoard) = 0;
  // DOS find-first: does an entry of this name exist? attrMask 0x10 admits
  // directories, 0x3F everything.
  virtual bool Exists(std::string_view path, std::uint8_t attrMask) = 0;
  // The current directory as a host path (no trailing slash except "/").
  virtual int GetCurrentDir(std::string& out) = 0;
  virtual int ChangeDir(std::string_view path) = 0;
  // The host path a DOS path names: existing components found case-
  // insensitively, the rest as given. err gets 15 for an unmapped drive.
  virtual std::string HostPath(std::string_view path, int& err) = 0;
};

// ---------------------------------------------------------------------------
// Time.
struct LocalTime {
  int year = 1996, month = 1, day = 1;  // full year, 1-12, 1-31
  int dayOfWeek = 1;                    // 0 Sunday .. 6 Saturday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The BIOS tick count: 18.2 per second, counted from program start and
  // starting at 1, so it never rolls over at midnight.
  virtual std::uint32_t Ticks() = 0;
  virtual LocalTime Now() = 0;
  // Waits for ms milliseconds (the console's Delay).
  virtual void SleepMs(unsigned ms) = 0;
  // Blocks until input may be waiting on a watched descriptor, a descriptor
  // with output waiting takes more, a signal arrives, or maxMs milliseconds
  // pass (kWaitForever: no limit). The one place a waiting door gives up the
  // CPU.
  virtual void WaitForInput(unsigned maxMs) = 0;
  // Milliseconds from now until the tick count reaches tick, rounded up; 0
  // when it has. The default counts whole ticks of 55 ms.
  virtual unsigned MsUntilTick(std::uint32_t tick) {
    std::uint32_t now = Ticks();
    return tick > now ? (tick - now) * kTickMs : 0;
  }
  // The tick count with the part of the tick under way, for timing what a
  // line at its speed carries (a tick is 79 bytes at 14400 baud). The
  // default counts whole ticks.
  virtual double TickTime() { return Ticks(); }
};

constexpr unsigned kWaitForever = ~0u;  // WaitForInput without a time limit

// Descriptors that WaitForInput wakes up for (the local keyboard, the link).
void WatchDescriptor(int fd);
void UnwatchDescriptor(int fd);
// Output is waiting to go on fd (or no longer): while it is, WaitForInput
// also wakes up when fd takes more.
void WatchOutput(int fd, bool waiting);
// Input on fd is not to be read for now (its reader's buffer holds bytes
// nobody has taken yet): while held, WaitForInput does not wake up for its
// input, only for its hang-up or error, so that a waiting door never spins
// on input it will not read.
void HoldInput(int fd, bool held);
// The next WaitForInput lasts at most ms (an incomplete key sequence's
// timeout, a modem-line check); the smallest limit asked for since the last
// wait holds, once.
void LimitNextWait(unsigned ms);
// Ends the wait in progress, or the next one, at once. Async-signal-safe:
// the signal handlers call it, so that a signal arriving just before a wait
// blocks is not left waiting for the next deadline.
void WakeWaiter();

// What the waits learn about the watched descriptors, so that a reader polled
// between waits costs no system call when nothing came. The epoch changes at
// every wait and at every ExpireReadiness; MayRead tells what the epoch knows
// of fd: false only when the last wait saw fd neither readable nor hung up.
std::uint64_t ReadinessEpoch();
bool MayRead(int fd);
// Output left in a block: every reader looks at its descriptor again once,
// so that keys typed during long output are seen within one block.
void ExpireReadiness();

// A reader's side of the readiness: look when the epoch says input may have
// come or after kStaleMs without a look; Drained when a read found nothing.
class ReadGate {
 public:
  static constexpr std::int64_t kStaleMs = 20;
  bool ShouldLook(int fd, std::int64_t nowMs) {
    std::uint64_t e = ReadinessEpoch();
    if (e != epoch_) {
      epoch_ = e;
      look_ = look_ || MayRead(fd);
    }
    return look_ || nowMs - lastLook_ >= kStaleMs;
  }
  // A look found the descriptor empty (or read it dry).
  void Drained(std::int64_t nowMs) {
    look_ = false;
    lastLook_ = nowMs;
  }
  // Something may be waiting again (bytes left unread, a state change).
  void Again() { look_ = true; }

 private:
  std::uint64_t epoch_ = 0;
  bool look_ = true;
  std::int64_t lastLook_ = 0;
};
// The monotonic clock in milliseconds, for the readers' gates; the coarse
// one (a few milliseconds of resolution, cheaper to read) for timing that
// needs no more.
std::int64_t MonotonicMs();
std::int64_t CoarseMs();
// How often the Linux clock's SleepMs has run: a caller that polls, sleeps
// and polls again shows it is waiting for something.
std::uint64_t SleepCount();


// ---------------------------------------------------------------------------
// The local keyboard: PC key bytes, an extended key as 0 then its scan code.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyWaiting() = 0;
  virtual std::uint8_t ReadKey() = 0;  // only after KeyWaiting
};

// The sysop's screen: shows the 80x25 cell buffer (4000 bytes, character and
// attribute per cell) with the cursor at (x, y), 1-based.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual void Present(const std::uint8_t* cells, int cursorX, int cursorY) = 0;
  virtual void Beep() = 0;
  // True when a terminal is drawn on (false when headless).
  virtual bool Attached() const = 0;
};

// ---------------------------------------------------------------------------
// Current implementations. Each starts as the Linux one.
Files& CurrentFiles();
Clock& CurrentClock();
Keyboard& CurrentKeyboard();
Screen& CurrentScreen();

Files* SetFiles(Files* f);  // nullptr restores the default; returns the previous
Clock* SetClock(Clock* c);
Keyboard* SetKeyboard(Keyboard* k);
Screen* SetScreen(Screen* s);

Files& LinuxFiles();
Clock& LinuxClock();
Keyboard& HeadlessKeyboard();
Screen& HeadlessScreen();

// Environment variables (RA, COMSPEC, the host layer's own settings).
std::optional<std::string> GetEnv(std::string_view name);

// Makes the process not dumpable for as long as it runs: no core file
// carries what it read (a drop file's password), and only a privileged
// process may read its memory. A program it runs starts dumpable again.
void KeepMemoryPrivate();

// The path of the running program's file as the system knows it
// (/proc/self/exe: symbolic links resolved); empty when it cannot tell.
std::string ExecutablePath();

// Installs a fake for the lifetime of the guard.
template <class Service>
class ScopedHost;

template <>
class ScopedHost<Files> {
 public:
  explicit ScopedHost(Files& f) : prev_(SetFiles(&f)) {}
  ~ScopedHost() { SetFiles(prev_); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;
 private:
  Files* prev_;
};
template <>
class ScopedHost<Clock> {
 public:
  explicit ScopedHost(Clock& c) : prev_(SetClock(&c)) {}
  ~ScopedHost() { SetClock(prev_); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;
 private:
  Clock* prev_;
};
template <>
class ScopedHost<Keyboard> {
 public:
  explicit ScopedHost(Keyboard& k) : prev_(SetKeyboard(&k)) {}
  ~ScopedHost() { SetKeyboard(prev_); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;
 private:
  Keyboard* prev_;
};
template <>
class ScopedHost<Screen> {
 public:
  explicit ScopedHost(Screen& s) : prev_(SetScreen(&s)) {}
  ~ScopedHost() { SetScreen(prev_); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;
 private:
  Screen* prev_;
};

}  // namespace host
