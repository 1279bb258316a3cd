// The exit path: the exit handler, run-time error lines and the signals
// that end a session.
#include "kit/session/exit_handler.h"

#include <cstdio>
#include <iostream>

#include "kit/core/console.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "kit/services/language.h"
#include "kit/services/log.h"
#include "kit/services/node_files.h"
#include "kit/session/drop_files.h"
#include "kit/session/status_bar.h"
#include "kit/term/link.h"
#include "kit/term/text_device.h"
#include "platform/host.h"
#include "platform/local_terminal.h"
#include "platform/monitor_server.h"
#include "platform/signals.h"
#include "util/text.h"

ExitState KitExit;
KitSignalState KitSignals;

void ResetExitState() {
  KitExit = ExitState{};
  KitSignals.Hangup = 0;
  KitSignals.Terminate = 0;
}

namespace {

// The session ends: output waits are bounded from this moment, also for a
// wait the signal interrupts. Each handler also ends the door's wait, so
// that the flag is looked at at once even when the signal came just before
// the wait blocked.
void OnHangup(int) {
  KitSignals.Hangup = 1;
  LimitEndingOutput();
  host::WakeWaiter();
}
void OnTerminate(int sig) {
  KitSignals.Terminate = sig;
  LimitEndingOutput();
  host::WakeWaiter();
}

// Runs one exit step. A halt inside it ends the step only; a run-time error
// ends the step, is logged, and becomes the exit code unless one is set.
template <class F>
void Step(F step) {
  // A step that halted inside a write left standard output bad (see
  // ExitHandler): the next step starts with it good again.
  std::cout.clear();
  try {
    step();
  } catch (const ProgramHalt&) {
  } catch (const RunTimeErrorExit& e) {
    WriteLog(RunTimeErrorText(e.code, e.address));
    if (KitExit.ExitCode == 0) {
      KitExit.ExitCode = e.code;
      KitExit.ErrorAddressSet = true;
      KitExit.ErrorAddress = e.address;
    }
  }
}

}  // namespace

std::string RunTimeErrorText(int code, std::uint32_t address) {
  auto hex16 = [](std::uint16_t v) {
    return std::string(HexByte(static_cast<std::uint8_t>(v >> 8)).view()) +
           std::string(HexByte(static_cast<std::uint8_t>(v)).view());
  };
  return "Runtime error " + std::string(NumToStr(code).view()) + " at " +
         hex16(static_cast<std::uint16_t>(address >> 16)) + ":" +
         hex16(static_cast<std::uint16_t>(address)) + " within door, back to the BBS.";
}

void InstallKitSignals() { host::InstallEndSignals(OnHangup, OnTerminate); }

void CheckSignals() {
  if (KitExit.HandlerRunning) return;
  if (KitSignals.Hangup) {
    WriteLog("Carrier lost.");
    Halt(0);
  }
  if (int sig = KitSignals.Terminate) {
    WriteLog(std::string("Terminated by signal ") + (host::IsInterrupt(sig) ? "SIGINT" : "SIGTERM") + ".");
    Halt(0);
  }
}

void ExitHandler() {
  if (KitExit.HandlerRunning) return;
  KitExit.HandlerRunning = true;
  // A halt thrown through a write (a signal or the carrier noticed while
  // output polled the keys) leaves standard output bad; with its badbit
  // exception the exit path's own writes would then throw past every step.
  std::cout.clear();
  // After a run-time error (or a signal) nobody may be reading: the last
  // output gets its bounded time and no more.
  if (KitExit.ErrorAddressSet || KitSignals.Hangup || KitSignals.Terminate) LimitEndingOutput();
  if (Session.KitActive) {
    // The bar goes, but EXITINFO.BBS keeps the page that showed.
    Step([] {
      std::uint8_t page = ExitInfo.StatusPage();
      ShowStatusBar(10);
      ExitInfo.SetStatusPage(page);
    });
    if (KitExit.ExitCode > 0 && KitExit.ErrorAddressSet)
      Step([] { WriteLog(RunTimeErrorText(KitExit.ExitCode, KitExit.ErrorAddress)); });
    // After a hang-up nobody reads what is still queued.
    Step([] {
      if (!KitSignals.Hangup && CarrierPresent()) {
        std::cout.flush();
        WaitOutputSent();
      }
    });
    Step([] {
      if (!Session.LocalMode) FossilDeinit();
    });
    Step([] { CloseLanguage(); });
    Step([] { WriteExitInfo(); });
    Step([] { RestoreLocalOutput(); });
    Step([] { ClearUserDoes(); });
  }
  Step([] {
    console::NoSound();
    if (!KitDirs.LoadDir.empty()) CheckIo(host::CurrentFiles().ChangeDir(KitDirs.LoadDir));
  });
  std::cout.clear();
  std::cout.flush();
  console::Present(true);
  host::StopMonitorServer();  // after monitors have had the last screen
  RemovePreWaitHook(host::ServiceMonitors);
  KitExit.HandlerDone = true;
}
