// The sysop monitor's own side: attaching to a node's monitor socket and
// keeping the copy of the node's local screen that the door sends; the tool
// shows that copy through the local terminal (CP437 glyphs, PC colours) and
// sends the sysop's keys, decoded by the same terminal layer into PC keys,
// to the door as its local keyboard's. The monitor tool (tools/monitor.cpp)
// is a loop over these procedures; tests drive the same ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/monitor_server.h"

namespace host {

// One attachment to a node.
struct MonitorConnection {
  int fd = -1;                                      // the socket; -1 when closed
  bool readOnly = false;                            // send no keys
  std::array<std::uint8_t, monitor_frame::kScreenBytes> cells{};  // the node's screen
  int cursorX = 1, cursorY = 1;                     // the node's cursor, 1-based
  bool haveScreen = false;                          // a full frame has arrived
  bool haveStatus = false;                          // a status frame has arrived
  MonitorStatus status;                             // what the last one said
  bool changed = false;                             // screen changed since last shown
  int beeps = 0;                                    // beeps not yet sounded
  std::vector<std::uint8_t> in;                     // an incomplete frame from the door
};

// The nodes' sockets in a directory (every socket named
// dolk-monitor*.sock), sorted; none when it is no directory.
std::vector<std::string> MonitorSocketsIn(std::string_view dir);

// A door found at a socket, and what it said of its node.
struct MonitorDoor {
  std::string socket;
  bool answered = false;  // a status came within the wait
  MonitorStatus status;
};

// Asks the door at each socket who is on its node, all at once, waiting up
// to waitMs in all: the doors that accepted (sockets nobody serves, or that
// another user serves, are left out), by node number (unknown last), then
// socket. A door that does not answer in time (busy) is listed unanswered.
std::vector<MonitorDoor> AskMonitorDoors(const std::vector<std::string>& sockets, int waitMs);

// Connects; on failure error says why. A socket served by a process of
// another user (neither ours nor root's) is refused.
bool MonitorConnect(MonitorConnection& c, std::string_view path, std::string& error);
void MonitorClose(MonitorConnection& c);

// Takes what the door has sent so far, without blocking; false once the door
// has closed the connection (or sent something malformed).
bool MonitorReceive(MonitorConnection& c);

// Waits up to ms milliseconds for data from the door, then receives it.
bool MonitorWaitAndReceive(MonitorConnection& c, int ms);

// Sends PC key bytes (whole keys) as the local keyboard's; nothing when
// read-only. False when the connection is gone.
bool MonitorSendKeys(MonitorConnection& c, const std::uint8_t* keys, std::size_t n);

// What one step of the monitor found.
enum class MonitorStep { kGoOn, kDetach, kDoorGone };

constexpr std::uint8_t kDetachKey = 0x1D;  // Ctrl-]: leaves the monitor, the session goes on

// One step of the tool: takes what the door sent and shows it on screen
// (a Present when the node's screen changed, a Beep per beep), then reads
// every key waiting on keyboard (PC key bytes, as the local terminal decodes
// them) and sends them to the door, unless read-only. Blocks nowhere.
MonitorStep MonitorPump(MonitorConnection& c, Screen& screen, Keyboard& keyboard);

}  // namespace host
