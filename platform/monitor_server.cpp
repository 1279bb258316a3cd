// The monitor socket of a node: accepting sysop monitors, sending them the
// local screen, and merging their keys with the local keyboard's.
#include "platform/monitor_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/host.h"
#include "platform/monitor_registry.h"

namespace host {
namespace {

namespace mf = monitor_frame;

constexpr std::size_t kMaxMonitors = 8;         // further peers are turned away
constexpr std::size_t kMaxQueuedKeys = 1024;    // keys from monitors beyond this are ignored
constexpr std::size_t kMaxInboundFrame = 255;   // longest frame a monitor may send
constexpr int kListenBacklog = 4;

struct Monitor {
  int fd = -1;
  std::vector<std::uint8_t> out;  // bytes queued for the monitor
  std::size_t outSent = 0;        // of out, the bytes the socket has taken
  std::vector<std::uint8_t> in;   // an incomplete frame from the monitor
  bool dead = false;              // to be dropped at the next sweep
  ReadGate gate;                  // whether a read may find something
};

enum class KeySource { kNone, kMonitor, kLocal };

class MonitorScreen final : public Screen {
 public:
  void Present(const std::uint8_t* cells, int cursorX, int cursorY) override;
  void Beep() override;
  bool Attached() const override;
};

class MonitorKeyboard final : public Keyboard {
 public:
  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
};

struct MonitorServerState {
  int listenFd = -1;                  // -1 while not serving
  bool listenWatched = false;         // listenFd is among the watched descriptors
  std::string path;                   // the socket file
  dev_t socketDev = 0;                // identity of the file we bound, so that
  ino_t socketIno = 0;                //   only our own socket is unlinked
  uid_t doorUid = 0;                  // the user the door runs as
  std::vector<Monitor> monitors;      // attached monitors
  std::array<std::uint8_t, mf::kScreenBytes> cells{};  // the screen as last presented
  int cursorX = 1, cursorY = 1;       // the cursor as last presented
  std::uint32_t lastAcceptTick = 0;   // tick of Present's last look for new monitors
  Screen* innerScreen = nullptr;      // the screen every Present also goes to
  Screen* savedScreen = nullptr;      // registry entry to put back at stop
  Keyboard* innerKeyboard = nullptr;  // the real local keyboard
  Keyboard* savedKeyboard = nullptr;
  std::deque<std::uint8_t> keys;      // PC key bytes received from monitors
  KeySource pairSource = KeySource::kNone;  // where the second byte of a pair comes from
  ReadGate listenGate;                // whether a monitor may be waiting to connect
  std::uint64_t presentEpoch = 0;     // readiness epoch at Present's last look
};

MonitorServerState MonitorServer;
MonitorStatusSource StatusSource = nullptr;  // who is on the node, asked at each attach
MonitorScreen monitorScreen;
MonitorKeyboard monitorKeyboard;

void AppendFrame(std::vector<std::uint8_t>& buf, std::uint8_t type, const std::uint8_t* payload,
                 std::size_t n) {
  buf.push_back(type);
  buf.push_back(static_cast<std::uint8_t>(n & 0xFF));
  buf.push_back(static_cast<std::uint8_t>(n >> 8));
  buf.insert(buf.end(), payload, payload + n);
}

// Queues bytes for one monitor; one that would pass the limit is marked dead.
void Enqueue(Monitor& m, const std::vector<std::uint8_t>& bytes) {
  if (m.dead) return;
  if (m.out.size() - m.outSent + bytes.size() > kMonitorQueueLimit) {
    m.dead = true;
    return;
  }
  m.out.insert(m.out.end(), bytes.begin(), bytes.end());
}

// Hands as much of the queue to the socket as it takes now.
void FlushMonitor(Monitor& m) {
  while (!m.dead && m.outSent < m.out.size()) {
    ssize_t n = ::send(m.fd, m.out.data() + m.outSent, m.out.size() - m.outSent,
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      m.outSent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      m.dead = true;
    }
  }
  if (m.outSent == m.out.size()) {
    m.out.clear();
    m.outSent = 0;
  } else if (m.outSent > kMonitorQueueLimit / 2) {
    m.out.erase(m.out.begin(), m.out.begin() + static_cast<std::ptrdiff_t>(m.outSent));
    m.outSent = 0;
  }
  // A slow monitor's queue goes on when it takes more, not at a timer.
  WatchOutput(m.fd, !m.dead && !m.out.empty());
}

void DropDeadMonitors() {
  auto& ms = MonitorServer.monitors;
  for (auto& m : ms) {
    if (!m.dead) continue;
    UnwatchDescriptor(m.fd);
    ::close(m.fd);
  }
  ms.erase(std::remove_if(ms.begin(), ms.end(), [](const Monitor& m) { return m.dead; }),
           ms.end());
}

std::vector<std::uint8_t> FullFrame() {
  std::vector<std::uint8_t> payload;
  payload.reserve(2 + mf::kScreenBytes);
  payload.push_back(static_cast<std::uint8_t>(MonitorServer.cursorX));
  payload.push_back(static_cast<std::uint8_t>(MonitorServer.cursorY));
  payload.insert(payload.end(), MonitorServer.cells.begin(), MonitorServer.cells.end());
  std::vector<std::uint8_t> frame;
  AppendFrame(frame, mf::kFull, payload.data(), payload.size());
  return frame;
}

// Gated, the socket is looked at only when the last wait saw it readable or
// it has not been looked at for a while; Present's look once a tick is not
// gated while no wait has come between, so that a door busy without waiting
// still accepts.
void AcceptWaiting(bool gated) {
  auto& s = MonitorServer;
  // An accept with nobody waiting still builds and frees a socket and its
  // file in the kernel; this runs before every wait, so look first.
  if (gated && !s.listenGate.ShouldLook(s.listenFd, MonotonicMs())) return;
  pollfd p{s.listenFd, POLLIN, 0};
  if (::poll(&p, 1, 0) == 0) {
    s.listenGate.Drained(MonotonicMs());
    if (!s.listenWatched) WatchDescriptor(s.listenFd);
    s.listenWatched = true;
    return;
  }
  for (;;) {
    int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors or the like: stop waking for the socket until a
      // later look succeeds, so that waits do not turn into a spin.
      bool hard = errno != EAGAIN && errno != EWOULDBLOCK;
      if (hard && s.listenWatched) UnwatchDescriptor(s.listenFd);
      if (!hard && !s.listenWatched) WatchDescriptor(s.listenFd);
      s.listenWatched = !hard;
      return;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    bool allowed = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                   len == sizeof cred && MonitorPeerAllowed(cred.uid, s.doorUid);
    if (!allowed || s.monitors.size() >= kMaxMonitors) {
      ::close(fd);
      continue;
    }
    Monitor m;
    m.fd = fd;
    if (StatusSource) {
      std::vector<std::uint8_t> status = StatusPayload(StatusSource());
      std::vector<std::uint8_t> frame;
      AppendFrame(frame, mf::kStatus, status.data(), status.size());
      Enqueue(m, frame);
    }
    Enqueue(m, FullFrame());
    s.monitors.push_back(std::move(m));
    WatchDescriptor(fd);
    FlushMonitor(s.monitors.back());
  }
}

// Takes the complete frames at the front of m.in; false on a malformed one.
bool ParseInbound(Monitor& m) {
  auto& s = MonitorServer;
  std::size_t pos = 0;
  while (m.in.size() - pos >= mf::kHeaderBytes) {
    std::uint8_t type = m.in[pos];
    std::size_t len = m.in[pos + 1] | (static_cast<std::size_t>(m.in[pos + 2]) << 8);
    if (len > kMaxInboundFrame) return false;
    if (m.in.size() - pos - mf::kHeaderBytes < len) break;
    const std::uint8_t* p = m.in.data() + pos + mf::kHeaderBytes;
    if (type == mf::kKeys) {
      for (std::size_t i = 0; i < len; ++i) {
        if (p[i] == 0 && i + 1 == len) return false;  // half an extended key
        bool pair = p[i] == 0;
        if (s.keys.size() + (pair ? 2 : 1) <= kMaxQueuedKeys) {
          s.keys.push_back(p[i]);
          if (pair) s.keys.push_back(p[i + 1]);
        }
        if (pair) ++i;
      }
    }
    pos += mf::kHeaderBytes + len;
  }
  m.in.erase(m.in.begin(), m.in.begin() + static_cast<std::ptrdiff_t>(pos));
  return true;
}

// Gated (the key polls), a monitor is read only when the last wait saw it
// readable, output has left since, or it has not been read for a while.
void ReadMonitor(Monitor& m, bool gated) {
  if (gated && !m.gate.ShouldLook(m.fd, MonotonicMs())) return;
  std::uint8_t buf[512];
  while (!m.dead) {
    ssize_t n = ::recv(m.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      m.in.insert(m.in.end(), buf, buf + n);
      if (!ParseInbound(m)) m.dead = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      m.gate.Drained(MonotonicMs());
      return;
    } else {
      m.dead = true;  // the monitor went away
    }
  }
}

bool MakeAddress(std::string_view path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Clears the way for a new socket at path: true when nothing is there or a
// dead door's socket of our own user was removed. Nothing at the path is
// followed: a link, a file or another user's socket stays, and why tells so.
bool ClearStaleSocket(const std::string& path, const sockaddr_un& addr, std::string& why) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    why = std::string("cannot look at the path: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISSOCK(st.st_mode)) {
    why = S_ISLNK(st.st_mode) ? "a symbolic link is in its place" : "another file is in its place";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    why = "another user's socket is in its place";
    return false;
  }
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    why = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  int rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  int err = errno;
  ::close(probe);
  if (rc == 0 || err != ECONNREFUSED) {
    why = "another door serves it";
    return false;
  }
  if (::unlink(path.c_str()) == 0) return true;
  why = std::string("cannot remove a dead door's socket: ") + std::strerror(errno);
  return false;
}

// --- the decorators -------------------------------------------------------

void MonitorScreen::Present(const std::uint8_t* cells, int cursorX, int cursorY) {
  auto& s = MonitorServer;
  if (s.innerScreen) s.innerScreen->Present(cells, cursorX, cursorY);
  if (s.listenFd < 0) return;
  std::uint32_t now = CurrentClock().Ticks();
  if (now != s.lastAcceptTick) {
    s.lastAcceptTick = now;
    // Waits since the last look: the wait hook's gated look covers them.
    AcceptWaiting(ReadinessEpoch() != s.presentEpoch);
    s.presentEpoch = ReadinessEpoch();
  }
  if (s.monitors.empty()) {
    std::memcpy(s.cells.data(), cells, mf::kScreenBytes);
    s.cursorX = cursorX;
    s.cursorY = cursorY;
    return;
  }
  std::vector<std::uint8_t> payload;
  payload.push_back(static_cast<std::uint8_t>(cursorX));
  payload.push_back(static_cast<std::uint8_t>(cursorY));
  for (int row = 0; row < mf::kRows25; ++row) {
    const std::uint8_t* now_row = cells + row * mf::kRowBytes;
    std::uint8_t* was = s.cells.data() + row * mf::kRowBytes;
    if (std::memcmp(now_row, was, mf::kRowBytes) == 0) continue;
    std::memcpy(was, now_row, mf::kRowBytes);
    payload.push_back(static_cast<std::uint8_t>(row));
    payload.insert(payload.end(), now_row, now_row + mf::kRowBytes);
  }
  bool cursorMoved = cursorX != s.cursorX || cursorY != s.cursorY;
  s.cursorX = cursorX;
  s.cursorY = cursorY;
  if (payload.size() == 2 && !cursorMoved) return;
  std::vector<std::uint8_t> frame;
  AppendFrame(frame, mf::kRows, payload.data(), payload.size());
  for (auto& m : s.monitors) {
    Enqueue(m, frame);
    FlushMonitor(m);
  }
  DropDeadMonitors();
}

void MonitorScreen::Beep() {
  auto& s = MonitorServer;
  if (s.innerScreen) s.innerScreen->Beep();
  if (s.monitors.empty()) return;
  std::vector<std::uint8_t> frame;
  AppendFrame(frame, mf::kBeep, nullptr, 0);
  for (auto& m : s.monitors) {
    Enqueue(m, frame);
    FlushMonitor(m);
  }
  DropDeadMonitors();
}

bool MonitorScreen::Attached() const {
  return MonitorServer.innerScreen ? MonitorServer.innerScreen->Attached() : false;
}

bool MonitorKeyboard::KeyWaiting() {
  auto& s = MonitorServer;
  if (!s.monitors.empty()) {
    for (auto& m : s.monitors) {
      ReadMonitor(m, true);
      FlushMonitor(m);
    }
    DropDeadMonitors();
  }
  Keyboard* local = s.innerKeyboard ? s.innerKeyboard : &HeadlessKeyboard();
  switch (s.pairSource) {
    case KeySource::kMonitor: return !s.keys.empty();
    case KeySource::kLocal: return local->KeyWaiting();
    case KeySource::kNone: break;
  }
  return !s.keys.empty() || local->KeyWaiting();
}

std::uint8_t MonitorKeyboard::ReadKey() {
  auto& s = MonitorServer;
  Keyboard* local = s.innerKeyboard ? s.innerKeyboard : &HeadlessKeyboard();
  bool fromMonitor = s.pairSource == KeySource::kMonitor ||
                     (s.pairSource == KeySource::kNone && !s.keys.empty());
  std::uint8_t k = 0;
  if (fromMonitor && !s.keys.empty()) {
    k = s.keys.front();
    s.keys.pop_front();
  } else {
    fromMonitor = false;
    k = local->ReadKey();
  }
  // The two bytes of an extended key come from the same keyboard.
  if (s.pairSource != KeySource::kNone)
    s.pairSource = KeySource::kNone;
  else if (k == 0)
    s.pairSource = fromMonitor ? KeySource::kMonitor : KeySource::kLocal;
  return k;
}

}  // namespace

std::vector<std::uint8_t> StatusPayload(const MonitorStatus& status) {
  auto number = [](int v) { return static_cast<std::uint16_t>(v < 0 || v > 0xFFFE ? mf::kUnknownNumber : v); };
  const std::uint16_t node = number(status.node), minutes = number(status.minutesLeft);
  const std::size_t n = std::min(status.caller.size(), mf::kMaxStatusNameBytes);
  std::vector<std::uint8_t> p(mf::kStatusNumberBytes + n);
  p[0] = static_cast<std::uint8_t>(node & 0xFF);
  p[1] = static_cast<std::uint8_t>(node >> 8);
  p[2] = static_cast<std::uint8_t>(minutes & 0xFF);
  p[3] = static_cast<std::uint8_t>(minutes >> 8);
  if (n > 0) std::memcpy(p.data() + mf::kStatusNumberBytes, status.caller.data(), n);
  return p;
}

bool ParseStatusPayload(const std::uint8_t* p, std::size_t n, MonitorStatus& status) {
  if (n < mf::kStatusNumberBytes) return false;
  const int node = p[0] | (p[1] << 8), minutes = p[2] | (p[3] << 8);
  status.node = node == mf::kUnknownNumber ? 0 : node;
  status.minutesLeft = minutes == mf::kUnknownNumber ? -1 : minutes;
  n = std::min(n - mf::kStatusNumberBytes, mf::kMaxStatusNameBytes);
  status.caller.assign(reinterpret_cast<const char*>(p + mf::kStatusNumberBytes), n);
  return true;
}

std::string MonitorSocketName(int node) {
  return std::string(kMonitorSocketPrefix) + "-" + std::to_string(node) + std::string(kMonitorSocketSuffix);
}

std::string MonitorSocketPath(int node) {
  if (auto v = GetEnv("DOLK_MONITOR_SOCKET"); v && !v->empty()) return *v;
  std::string dir;
  if (CurrentFiles().GetCurrentDir(dir) != kOk || dir.empty()) dir.assign(1, '.');
  if (dir.back() != '/') dir += '/';
  dir.append(MonitorSocketName(node));
  return dir;
}

const std::string& MonitorServerPath() {
  static const std::string none;
  return MonitorServer.listenFd >= 0 ? MonitorServer.path : none;
}

void SetMonitorStatusSource(MonitorStatusSource source) { StatusSource = source; }

bool MonitorPeerAllowed(uid_t peer, uid_t door) { return peer == door || peer == 0; }

bool StartMonitorServer(std::string_view pathView, std::string* whyNot) {
  auto& s = MonitorServer;
  std::string why;
  auto fail = [&](std::string reason) {
    if (whyNot) *whyNot = std::move(reason);
    return false;
  };
  if (s.listenFd >= 0) return fail("already serving");
  std::string path(pathView);
  // Anchored now, so that the socket is still found at stop after the door
  // has changed directory.
  if (!path.empty() && path[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return fail("no current directory");
    path = std::string(cwd) + (cwd[1] ? "/" : "") + path;
  }
  sockaddr_un addr{};
  if (!MakeAddress(path, addr)) return fail("the path is too long for a socket");
  if (!ClearStaleSocket(path, addr, why)) return fail(why);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::string("no socket: ") + std::strerror(errno));
  // Owner-only from the moment the file exists, before anyone can connect:
  // bind gives the file the socket's own mode less the umask, so nothing
  // needs changing by name afterwards (a chmod would follow a link put there
  // meanwhile).
  ::fchmod(fd, 0600);
  mode_t oldMask = ::umask(0177);
  int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  int bindErr = errno;
  ::umask(oldMask);
  if (rc != 0) {
    ::close(fd);
    return fail(std::string("cannot bind: ") + std::strerror(bindErr));
  }
  struct stat st{};
  bool ours = ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
  if (!ours || (st.st_mode & 0077) != 0 || ::listen(fd, kListenBacklog) != 0) {
    int err = errno;
    if (ours) ::unlink(path.c_str());
    ::close(fd);
    return fail(ours && (st.st_mode & 0077) != 0 ? "its file would not be owner-only"
                                                 : std::string("cannot listen: ") + std::strerror(err));
  }
  s.listenFd = fd;
  s.path = path;
  s.socketDev = st.st_dev;
  s.socketIno = st.st_ino;
  s.doorUid = ::geteuid();
  s.monitors.clear();
  s.keys.clear();
  s.pairSource = KeySource::kNone;
  for (std::size_t i = 0; i < mf::kScreenBytes; i += 2) {
    s.cells[i] = ' ';
    s.cells[i + 1] = 7;
  }
  s.cursorX = s.cursorY = 1;
  s.lastAcceptTick = 0;
  s.listenGate = ReadGate{};
  s.innerScreen = &CurrentScreen();
  s.savedScreen = SetScreen(&monitorScreen);
  s.innerKeyboard = &CurrentKeyboard();
  s.savedKeyboard = SetKeyboard(&monitorKeyboard);
  WatchDescriptor(fd);
  s.listenWatched = true;
  return true;
}

void StopMonitorServer() {
  auto& s = MonitorServer;
  if (s.listenFd < 0) return;
  UnregisterMonitorSocket();  // no monitor is sent here any more
  for (auto& m : s.monitors) m.dead = true;
  DropDeadMonitors();
  UnwatchDescriptor(s.listenFd);
  ::close(s.listenFd);
  s.listenFd = -1;
  s.listenWatched = false;
  struct stat st{};
  if (::lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.socketDev && st.st_ino == s.socketIno)
    ::unlink(s.path.c_str());
  // Put the previous screen and keyboard back unless someone has replaced
  // ours since; a wrapper left inside another chain only passes through.
  if (&CurrentScreen() == &monitorScreen) SetScreen(s.savedScreen);
  if (&CurrentKeyboard() == &monitorKeyboard) SetKeyboard(s.savedKeyboard);
  s.keys.clear();
  s.pairSource = KeySource::kNone;
}

bool MonitorServerRunning() { return MonitorServer.listenFd >= 0; }

std::size_t MonitorCount() { return MonitorServer.monitors.size(); }

void ServiceMonitors() {
  auto& s = MonitorServer;
  if (s.listenFd < 0) return;
  AcceptWaiting(true);
  for (auto& m : s.monitors) {
    ReadMonitor(m, false);
    FlushMonitor(m);
  }
  DropDeadMonitors();
}

}  // namespace host
