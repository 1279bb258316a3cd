// The sysop's local terminal and monitor socket around the start.
#include "kit/session/local_screens.h"

#include "kit/core/board_images.h"
#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "platform/linux_link.h"
#include "platform/local_terminal.h"
#include "platform/monitor_registry.h"
#include "platform/monitor_server.h"

LocalScreensState LocalScreens;

void ResetLocalScreens() { LocalScreens = LocalScreensState{}; }

namespace {

// Who is on the node now, for a monitor that attaches.
host::MonitorStatus NodeStatus() {
  host::MonitorStatus s;
  s.node = Session.NodeNumber;
  s.caller = ExitInfo.User().Name().str();
  s.minutesLeft = ExitInfo.TimeLimit();
  return s;
}

void ServeMonitorSocket() {
  if (host::MonitorServerRunning()) return;
  const std::string path = host::MonitorSocketPath(Session.NodeNumber);
  std::string why;
  if (!host::StartMonitorServer(path, &why)) {
    LocalScreens.MonitorProblem = "No monitor socket at " + path + ": " + why + ".";
    return;
  }
  AddPreWaitHook(host::ServiceMonitors);
  host::SetMonitorStatusSource(NodeStatus);
  if (!host::RegisterMonitorSocket(host::MonitorServerPath(), host::MonitorRegistryDirs(), &why))
    LocalScreens.MonitorProblem =
        "The monitor's list of doors will not show " + host::MonitorServerPath() + ": " + why + ".";
}

}  // namespace

bool CallerMayBeOnStdio() { return !SessionKnownLocal() && host::LinkUsesStdio(SessionPort()); }

void AttachLocalScreens() {
  if (!LocalScreens.AttachTerminal) return;
  if (!CallerMayBeOnStdio()) host::AttachLocalTerminal(0, 1);
}

void SettleLocalScreens() {
  if (!LocalScreens.AttachTerminal) return;
  bool wanted = !CallerMayBeOnStdio() && host::LocalTerminalAvailable(0, 1);
  if (wanted != host::LocalTerminalAttached()) {
    // The monitor server wraps the screen that was current when it started:
    // one already serving is served again after the change, so that it
    // wraps the right one.
    host::StopMonitorServer();
    if (wanted)
      host::AttachLocalTerminal(0, 1);
    else
      host::DetachLocalTerminal();  // nothing was drawn on the caller's terminal
  }
  ServeMonitorSocket();
}
