// The sysop's local terminal and monitor socket around the start.
#include "kit/session/local_screens.h"

#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "platform/linux_link.h"
#include "platform/local_terminal.h"
#include "platform/monitor_server.h"

LocalScreensState LocalScreens;

void ResetLocalScreens() { LocalScreens = LocalScreensState{}; }

bool CallerMayBeOnStdio() { return !SessionKnownLocal() && host::LinkUsesStdio(SessionPort()); }

void AttachLocalScreens() {
  if (!LocalScreens.AttachTerminal) return;
  if (!CallerMayBeOnStdio()) host::AttachLocalTerminal(0, 1);
  if (host::MonitorServerRunning()) return;
  const std::string path = host::MonitorSocketPath();
  std::string why;
  if (host::StartMonitorServer(path, &why)) AddPreWaitHook(host::ServiceMonitors);
  else LocalScreens.MonitorProblem = "No monitor socket at " + path + ": " + why + ".";
}

void SettleLocalTerminal() {
  if (!LocalScreens.AttachTerminal) return;
  bool wanted = !CallerMayBeOnStdio() && host::LocalTerminalAvailable(0, 1);
  if (wanted == host::LocalTerminalAttached()) return;
  // The monitor server wraps the screen that was current when it started:
  // it is served again around the change so that it wraps the right one.
  bool serving = host::MonitorServerRunning();
  host::StopMonitorServer();
  if (wanted)
    host::AttachLocalTerminal(0, 1);
  else
    host::DetachLocalTerminal();  // nothing was drawn on the caller's terminal
  if (serving) host::StartMonitorServer(host::MonitorSocketPath());
}
