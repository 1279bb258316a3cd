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
//   'F' full screen:  cursorX, cursorY (1 byte each, 1-based), 4000 cell bytes
//                     (character, attribute; 160 bytes a row). Always the
//                     first frame a monitor receives.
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

namespace host {

namespace monitor_frame {
constexpr std::uint8_t kFull = 'F';
constexpr std::uint8_t kRows = 'D';
constexpr std::uint8_t kBeep = 'B';
constexpr std::uint8_t kKeys = 'K';
constexpr std::size_t kHeaderBytes = 3;
constexpr std::size_t kMaxKeyBytes = 255;
constexpr std::size_t kScreenBytes = 4000;
constexpr std::size_t kRowBytes = 160;
constexpr int kRows25 = 25;
}  // namespace monitor_frame

constexpr std::string_view kMonitorSocketName = "dolk-monitor.sock";

// Where this node's monitor socket lives: DOLK_MONITOR_SOCKET when set and
// not empty, else kMonitorSocketName in the current directory.
std::string MonitorSocketPath();

// Starts serving the local console at path and wraps the current screen and
// keyboard. A relative path is taken from the current directory now. False
// (with nothing changed, and the reason in whyNot when given) when the socket
// cannot be made, the path is too long for a socket address, or another live
// door already serves it. A stale socket file left by a dead door of the same
// user is replaced; anything else at the path (a file, a symbolic link,
// another user's socket) is left alone and never followed.
bool StartMonitorServer(std::string_view path, std::string* whyNot = nullptr);

// Disconnects every monitor, closes and unlinks the socket and puts back the
// screen and keyboard that were current at start. Harmless when not running.
void StopMonitorServer();

bool MonitorServerRunning();
std::size_t MonitorCount();  // monitors attached now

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
