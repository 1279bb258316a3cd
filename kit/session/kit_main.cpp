// The program's entry around the door: initialisation, the door, the exit
// path.
#include "kit/session/kit_main.h"

#include <iostream>
#include <string>

#include "kit/core/console.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "kit/session/exit_handler.h"
#include "kit/session/local_screens.h"
#include "kit/session/session_clock.h"
#include "kit/session/session_hooks.h"
#include "kit/session/start_failure.h"
#include "kit/term/text_device.h"
#include "platform/host.h"
#include "platform/local_terminal.h"
#include "platform/monitor_server.h"

namespace {

// The run-time error number of an end that is no halt and no run-time error
// of the kit's own: the run time's "unhandled exception".
constexpr int kUnhandledException = 217;

}  // namespace

void KitInit(std::string_view argv0) {
  InstallSessionHooks();
  KitDirs.ShowPathTooLong = ShowPathTooLong;
  std::string cwd;
  CheckIo(host::CurrentFiles().GetCurrentDir(cwd));
  KitDirs.LoadDir = PathOrHalt(cwd);
  KitDirs.StartDir = AddDirSeparator(KitDirs.LoadDir);
  // "./door" is the program in the start directory, never one along PATH.
  std::string programDir = ProgramDirFromArgv0(argv0, KitDirs.StartDir, host::GetEnv("PATH").value_or(""),
                                               host::ExecutablePath());
  KitDirs.ProgramDir = PathOrHalt(programDir);
  KitDirs.ExitInfoPath.clear();
  SessionClock.TimeFrozen = false;
  Session.ComPort = 0;
  Session.NodeNumber = 1;
}

int RunKitProgram(std::string_view argv0, void (*doorMain)()) {
  // A signal that came before (KitMain's handlers are in place from its
  // first line) still ends the session at its first clock step.
  KitExit = ExitState{};
  try {
    KitInit(argv0);
    doorMain();
  } catch (const ProgramHalt& h) {
    KitExit.ExitCode = h.code;
  } catch (const RunTimeErrorExit& e) {
    KitExit.ExitCode = e.code;
    KitExit.ErrorAddressSet = true;
    KitExit.ErrorAddress = e.address;
  } catch (...) {
    KitExit.ExitCode = kUnhandledException;
    KitExit.ErrorAddressSet = true;
  }
  ExitHandler();
  return KitExit.ExitCode;
}

int KitMain(int argc, char** argv, void (*doorMain)()) {
  InstallKitSignals();  // before anything else: no signal may meet the default action
  host::KeepMemoryPrivate();  // no core file of what the drop files held
  InstallLocalOutput();
  host::SetCellSource([] { return static_cast<const std::uint8_t*>(console::Cells()); });
  host::InstallScreenCapture();
  AddPreWaitHook(host::ServiceCaptureRequest);
  AddPreWaitHook(host::ServiceLocalTerminalResizeHook);
  LocalScreens.AttachTerminal = true;
  StartFailure.ErrorStream = &std::cerr;
  return RunKitProgram(argc > 0 && argv[0] ? argv[0] : "", doorMain);
}
