// The monitor's side of a node's monitor socket.
#include "platform/monitor_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace host {
namespace {

namespace mf = monitor_frame;

// Takes the complete frames at the front of c.in; false on a malformed one.
bool ParseFrames(MonitorConnection& c) {
  std::size_t pos = 0;
  while (c.in.size() - pos >= mf::kHeaderBytes) {
    std::uint8_t type = c.in[pos];
    std::size_t len = c.in[pos + 1] | (static_cast<std::size_t>(c.in[pos + 2]) << 8);
    if (c.in.size() - pos - mf::kHeaderBytes < len) break;
    const std::uint8_t* p = c.in.data() + pos + mf::kHeaderBytes;
    pos += mf::kHeaderBytes + len;
    switch (type) {
      case mf::kStatus:
        if (!ParseStatusPayload(p, len, c.status)) return false;
        c.haveStatus = true;
        continue;
      case mf::kFull:
        if (len != 2 + mf::kScreenBytes) return false;
        std::memcpy(c.cells.data(), p + 2, mf::kScreenBytes);
        c.haveScreen = true;
        break;
      case mf::kRows:
        if (len < 2 || (len - 2) % (1 + mf::kRowBytes) != 0) return false;
        for (std::size_t at = 2; at < len; at += 1 + mf::kRowBytes) {
          if (p[at] >= mf::kRows25) return false;
          std::memcpy(c.cells.data() + p[at] * mf::kRowBytes, p + at + 1, mf::kRowBytes);
        }
        break;
      case mf::kBeep:
        ++c.beeps;
        continue;
      default:
        continue;  // a frame of a later kind: skipped
    }
    c.cursorX = p[0];
    c.cursorY = p[1];
    c.changed = true;
  }
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(pos));
  return true;
}

// A stream socket may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed
// peer an error return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

std::vector<std::string> MonitorSocketsIn(std::string_view dirView) {
  std::string dir(dirView);
  std::vector<std::string> sockets;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return sockets;
  if (dir.empty() || dir.back() != '/') dir += '/';
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!name.starts_with(kMonitorSocketPrefix) || !name.ends_with(kMonitorSocketSuffix)) continue;
    struct stat st{};
    std::string path = dir + std::string(name);
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) sockets.push_back(std::move(path));
  }
  ::closedir(d);
  std::sort(sockets.begin(), sockets.end());
  return sockets;
}

std::vector<MonitorDoor> AskMonitorDoors(const std::vector<std::string>& sockets, int waitMs) {
  std::vector<MonitorConnection> asked;
  std::vector<MonitorDoor> doors;
  for (const std::string& path : sockets) {
    MonitorConnection c;
    c.readOnly = true;
    std::string error;
    if (!MonitorConnect(c, path, error)) continue;
    asked.push_back(std::move(c));
    doors.push_back(MonitorDoor{path, false, {}});
  }
  // Done with a door once it has said who is on its node, or shown its
  // screen without saying, or gone.
  std::vector<bool> done(asked.size(), false);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    std::vector<pollfd> waiting;
    for (std::size_t i = 0; i < asked.size(); ++i) {
      if (done[i]) continue;
      if (!MonitorReceive(asked[i]) || asked[i].haveStatus || asked[i].haveScreen) {
        done[i] = true;
        continue;
      }
      waiting.push_back(pollfd{asked[i].fd, POLLIN, 0});
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (waiting.empty() || left.count() <= 0) break;
    ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()));
  }
  for (std::size_t i = 0; i < asked.size(); ++i) {
    doors[i].answered = asked[i].haveStatus;
    doors[i].status = asked[i].status;
    MonitorClose(asked[i]);
  }
  std::stable_sort(doors.begin(), doors.end(), [](const MonitorDoor& a, const MonitorDoor& b) {
    auto key = [](const MonitorDoor& d) { return d.status.node > 0 ? d.status.node : 1 << 20; };
    return key(a) != key(b) ? key(a) < key(b) : a.socket < b.socket;
  });
  return doors;
}

bool MonitorConnect(MonitorConnection& c, std::string_view path, std::string& error) {
  MonitorClose(c);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    error = "the socket path is too long";
    return false;
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  // Connected without waiting: a door too busy to take connections (its
  // queue of them full) holds no monitor up.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    error = errno == ECONNREFUSED || errno == ENOENT ? "no door is running there"
            : errno == EAGAIN                          ? "the door is too busy to answer"
                                                       : std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The sysop's keys go only to a door of the sysop's own user or root's,
  // never to whatever else may have put a socket at the path.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      !MonitorPeerAllowed(cred.uid, ::geteuid())) {
    error = "the socket belongs to another user";
    ::close(fd);
    return false;
  }
  bool readOnly = c.readOnly;
  c = MonitorConnection{};
  c.readOnly = readOnly;
  c.fd = fd;
  return true;
}

void MonitorClose(MonitorConnection& c) {
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
}

bool MonitorReceive(MonitorConnection& c) {
  if (c.fd < 0) return false;
  std::uint8_t buf[8192];
  for (;;) {
    // The socket itself is blocking, so the flag is what ends the loop once everything is read.
    ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.in.insert(c.in.end(), buf, buf + n);
      if (!ParseFrames(c)) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // An empty socket means still connected; 0 (the door closed) or another error means gone.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

bool MonitorWaitAndReceive(MonitorConnection& c, int ms) {
  // poll ignores a negative descriptor and would just sleep out the wait.
  if (c.fd < 0) return false;
  pollfd p{c.fd, POLLIN, 0};
  ::poll(&p, 1, ms);
  return MonitorReceive(c);
}

bool MonitorSendKeys(MonitorConnection& c, const std::uint8_t* keys, std::size_t n) {
  if (c.fd < 0) return false;
  // Keys are dropped but reported as sent, since false would mean a lost connection.
  if (c.readOnly) return true;
  std::size_t at = 0;
  while (at < n) {
    // Whole keys only: a pair is never split between two frames.
    std::size_t len = 0;
    while (at + len < n) {
      std::size_t k = keys[at + len] == 0 ? 2 : 1;
      if (len + k > mf::kMaxKeyBytes) break;
      // Shortening n also ends the outer loop: for 'a', 0 the pair would need three bytes, n
      // becomes 1 and only 'a' is sent.
      if (at + len + k > n) {  // a NUL without its scan code is left out
        n = at + len;
        break;
      }
      len += k;
    }
    if (len == 0) break;
    std::uint8_t frame[mf::kHeaderBytes + mf::kMaxKeyBytes];
    frame[0] = mf::kKeys;
    frame[1] = static_cast<std::uint8_t>(len);
    frame[2] = 0;
    std::memcpy(frame + mf::kHeaderBytes, keys + at, len);
    if (!SendAll(c.fd, frame, mf::kHeaderBytes + len)) return false;
    at += len;
  }
  return true;
}

MonitorStep MonitorPump(MonitorConnection& c, Screen& screen, Keyboard& keyboard) {
  if (!MonitorReceive(c)) return MonitorStep::kDoorGone;
  // Rows that come before any full frame stay marked as changed until one arrives.
  if (c.haveScreen && c.changed) {
    screen.Present(c.cells.data(), c.cursorX, c.cursorY);
    c.changed = false;
  }
  for (; c.beeps > 0; --c.beeps) screen.Beep();
  std::vector<std::uint8_t> keys;
  MonitorStep step = MonitorStep::kGoOn;
  while (keyboard.KeyWaiting()) {
    std::uint8_t k = keyboard.ReadKey();
    if (k == 0) {
      if (!keyboard.KeyWaiting()) break;  // half a key: left out
      keys.push_back(0);
      keys.push_back(keyboard.ReadKey());
      continue;
    }
    // Tested only on a key's first byte, so a scan code of the same value after a 0 does not
    // detach. Keys read before it are still sent below.
    if (k == kDetachKey) {
      step = MonitorStep::kDetach;
      break;
    }
    keys.push_back(k);
  }
  if (!keys.empty() && !MonitorSendKeys(c, keys.data(), keys.size()))
    return MonitorStep::kDoorGone;
  return step;
}

}  // namespace host
