// The sysop monitor's door side: the node's local console served on a
// Unix-domain socket, so that a sysop on the same machine can watch and type
// at the local screen of a door whose standard input and output belong to the
// caller.
//
// While the server runs, the current host screen and keyboard are wrapped:
// every Present goes to the screen that was current before AND to every
// attached monitor; keys received from monitors are merged with the real
// local keyboard's, exactly as if typed at it. Nothing is ever sent over a
// network: the socket lives in the file system with mode 0600, and a peer
// whose user id is neither the door's nor root's is refused.
//
// Serving never blocks the door. The listening socket and every monitor are
// non-blocking and watched, so waits wake for them; new monitors are accepted
// by a host wait hook (before every wait) and, at most once a tick, by
// Present; keys are read by the key polls while a monitor is attached; output
// goes through a bounded queue per monitor, and a monitor whose queue would
// overflow is dropped rather than waited for. With no monitor attached a key
// poll costs an empty-list check and a Present a copy of the cells.
//
// Protocol (both directions): a frame is
//   type (1 byte) | length (2 bytes, little-endian) | payload (length bytes)
// door -> monitor:
//   'S' status:       node (2 bytes), minutes left (2 bytes, 0xFFFF unknown),
//                     then the caller's name (CP437, at most 80 bytes); all
//                     numbers little-endian. The first frame a monitor
//                     receives when the door says who is on the node
//                     (SetMonitorStatusSource); a monitor that only lists
//                     the doors closes after it.
//   'F' full screen:  cursorX, cursorY (1 byte each, 1-based), 4000 cell bytes
//                     (character, attribute; 160 bytes a row). Always the
//                     first frame a monitor receives after the status.
//   'D' changed rows: cursorX, cursorY, then per changed row: row (0-24)
//                     and its 160 cell bytes. No rows means the cursor moved.
//   'B' beep:         empty.
// monitor -> door:
//   'K' keys:         PC key bytes, at most 255: an ordinary key is its byte,
//                     an extended key NUL then its scan code; a frame holds
//                     whole keys only.
// A receiver skips frames of types it does not know. A door drops a monitor
// that sends a malformed frame.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace monitor_frame {
constexpr std::uint8_t kStatus = 'S';
constexpr std::uint8_t kFull = 'F';
constexpr std::uint8_t kRows = 'D';
constexpr std::uint8_t kBeep = 'B';
constexpr std::uint8_t kKeys = 'K';
constexpr std::size_t kHeaderBytes = 3;
constexpr std::size_t kMaxKeyBytes = 255;
constexpr std::size_t kScreenBytes = 4000;
constexpr std::size_t kRowBytes = 160;
constexpr int kRows25 = 25;
constexpr std::size_t kStatusNumberBytes = 4;     // node and minutes left
constexpr std::size_t kMaxStatusNameBytes = 80;
constexpr std::uint16_t kUnknownNumber = 0xFFFF;
}  // namespace monitor_frame

// What the status frame tells of the node.
struct MonitorStatus {
  int node = 0;               // the board's node (line); 0 unknown
  std::string caller;         // the caller's name, CP437
  int minutesLeft = -1;       // the caller's time left; -1 unknown
};

// The frame's payload for status, and status from a payload; false when the
// payload is too short to be one.
std::vector<std::uint8_t> StatusPayload(const MonitorStatus& status);
bool ParseStatusPayload(const std::uint8_t* p, std::size_t n, MonitorStatus& status);

// A node's socket is named "dolk-monitor-<node>.sock", so that the doors of
// several nodes started in one directory each have their own.
constexpr std::string_view kMonitorSocketPrefix = "dolk-monitor";
constexpr std::string_view kMonitorSocketSuffix = ".sock";
std::string MonitorSocketName(int node);

// Where the monitor socket of node lives: DOLK_MONITOR_SOCKET when set and
// not empty, else MonitorSocketName(node) in the current directory.
std::string MonitorSocketPath(int node);

// Starts serving the local console at path and wraps the current screen and
// keyboard. A relative path is taken from the current directory now. False
// (with nothing changed, and the reason in whyNot when given) when the socket
// cannot be made, the path is too long for a socket address, or another live
// door already serves it. A stale socket file left by a dead door of the same
// user is replaced; anything else at the path (a file, a symbolic link,
// another user's socket) is left alone and never followed.
bool StartMonitorServer(std::string_view path, std::string* whyNot = nullptr);

// Disconnects every monitor, closes and unlinks the socket, removes this
// door's registry entries (platform/monitor_registry.h) and puts back the
// screen and keyboard that were current at start. Harmless when not running.
void StopMonitorServer();

bool MonitorServerRunning();
std::size_t MonitorCount();  // monitors attached now
const std::string& MonitorServerPath();  // the socket served (absolute); empty when none

// Where the status frame's answer comes from: a procedure asked each time a
// monitor attaches (nothing is refreshed between). nullptr: no status frame.
using MonitorStatusSource = MonitorStatus (*)();
void SetMonitorStatusSource(MonitorStatusSource source);

// Accepts waiting monitors, takes their keys and hands queued output on,
// without blocking. The kit runs it before every wait while the server is
// up; callable directly.
void ServiceMonitors();

// Whether a peer with user id peer may watch a door running as user id door.
bool MonitorPeerAllowed(uid_t peer, uid_t door);

// Output a monitor may have queued before it counts as too slow and is
// dropped.
constexpr std::size_t kMonitorQueueLimit = 64 * 1024;

}  // namespace host
