// The sysop monitor: `monitor [--read-only] <socket-or-node-dir>` shows a
// node's local screen on this terminal and types at its keyboard.
#include "platform/monitor_client.h"

int main(int argc, char** argv) { return host::RunMonitorTool(argc, argv); }
