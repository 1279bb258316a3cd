// Kit start-up: initialisation at program load and DoorStart.
#include "kit/session/door_start.h"

#include <iostream>
#include <string>

#include "kit/core/console.h"
#include "kit/core/multitasker.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/services/language.h"
#include "kit/services/log.h"
#include "kit/services/node_files.h"
#include "kit/services/ra_config.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "kit/session/session_hooks.h"
#include "kit/session/status_bar.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "platform/host.h"
#include "platform/linux_link.h"
#include "platform/local_terminal.h"
#include "platform/monitor_server.h"
#include "util/text.h"

DoorStartState DoorStartInfo;

void ResetDoorStart() { DoorStartInfo = DoorStartState{}; }

void KitInit(std::string_view argv0) {
  InstallSessionHooks();
  std::string cwd;
  CheckIo(host::CurrentFiles().GetCurrentDir(cwd));
  KitDirs.LoadDir = PathOrHalt(cwd);
  KitDirs.StartDir = AddDirSeparator(KitDirs.LoadDir);
  // "./door" names the program in the start directory.
  while (argv0.size() > 2 && argv0.substr(0, 2) == "./") argv0.remove_prefix(2);
  std::string programDir =
      ProgramDirFromArgv0(argv0, KitDirs.StartDir, host::GetEnv("PATH").value_or(""));
  KitDirs.ProgramDir = PathOrHalt(programDir);
  KitDirs.ExitInfoPath.clear();
  SessionClock.TimeFrozen = false;
  Session.ComPort = 0;
  Session.NodeNumber = 1;
}

bool FindBbsFile(std::string_view name, std::string_view variable) {
  auto& files = host::CurrentFiles();
  if (files.Exists(name, 0x3F)) return true;
  String dir = AddDirSeparator(host::GetEnv(variable).value_or(""));
  return files.Exists(PathOrHalt(dir, name), 0x3F);
}

void DetectBbs() {
  DoorStartInfo.BbsDetected = false;
  if (FindBbsFile("Config.RA", "RA")) DoorStartInfo.BbsDetected = LoadRaConfig();
  if (!DoorStartInfo.BbsDetected) {
    std::cout << (RaConfig.ConfigLoaded ? " \xfe Incompatible Remote Access version"
                                        : " \xfe No BBS system detected, halting !")
              << "\r\n"
              << std::flush;
    Halt(0);
  }
}

namespace {

// The node's monitor socket; when it cannot be made the log says why, so
// that the sysop knows why the monitor finds nothing.
void StartMonitor() {
  const std::string path = host::MonitorSocketPath();
  std::string why;
  if (host::StartMonitorServer(path, &why)) {
    AddPreWaitHook(host::ServiceMonitors);
    return;
  }
  WriteLog("No monitor socket at " + path + ": " + why + ".");
}

}  // namespace

void OpenLink() {
  if (Session.LocalMode || ExitInfo.User().Name().empty()) return;
  SetPort(static_cast<std::uint16_t>(Session.ComPort - 1));
  FossilInit();
  // The call's rate is the line rate the driver's stall rule measures by.
  host::SetCallRate(RemoteLink.FossilPort, ExitInfo.BaudRate());
}

void DoorStart() {
  RaConfig.ConfigLoaded = false;
  DropFiles.ExitInfoLoaded = false;
  KitDirs.ExitInfoPath = FullPath(PathOrHalt(KitDirs.StartDir, "EXITINFO.BBS"));
  ExitInfo = ExitInfoImage{};
  ConfigRa = ConfigRaImage{};
  ModemRa = ModemRaImage{};
  WriteConfigDefaults();
  Terminal.AnsiMode = true;  // the local screen speaks ANSI until the caller's settings are known
  DetectBbs();
  Console.directWrites = ConfigRa.DirectScreenWrites() != 0 && !Multitasker.DesqviewPresent;
  Console.snowCheck = ConfigRa.SnowCheck() != 0;
  if (Session.KitActive) return;

  Session.KitActive = true;
  InitKeyInput();  // the screen and the link's output are handed on before every wait
  console::SetTextAttr(7);
  Terminal.RemoteAttr = 7;
  console::ClrScr();
  ReadExitInfo();
  ReadDorInfo();
  LoadLanguage();
  Session.LocalMode = ExitInfo.BaudRate() == 0;
  if (!Session.LocalMode && Session.ComPort == 0) {
    // Without a port from DORINFO1.DEF the caller is on the driver's default
    // connection, COM1 (standard input and output unless FOSSIL_COM1 says
    // otherwise); port 0 - 1 would name no port at all.
    WriteLog(DropFiles.DorInfoRead ? "DORINFO1.DEF names no COM port; using COM1."
                                   : "No DORINFO1.DEF found; using COM1.");
    Session.ComPort = 1;
  }
  if (DoorStartInfo.AttachTerminal &&
      (Session.LocalMode || !host::LinkUsesStdio(static_cast<std::uint16_t>(Session.ComPort - 1))))
    host::AttachLocalTerminal(0, 1);
  if (DoorStartInfo.AttachTerminal) StartMonitor();
  if (!Session.LocalMode && ExitInfo.User().Name().empty()) {
    // A caller on a line without a name: no link is opened for nobody, and
    // the first clock step would take that for a lost carrier.
    std::cout << " \xfe EXITINFO.BBS names no caller, halting !\r\n" << std::flush;
    Halt(0);
  }
  OpenLink();
  InstallDoorDevice();
  SessionTick();
  ShowStatusBar(static_cast<std::uint8_t>(ExitInfo.StatusPage() + 10));
  SessionClock.MinuteHandler = DefaultMinuteHandler;
  KeyInput.InactivityHandler = DefaultInactivityHandler;
  SetUserDoes("Using a door created with DOLK v3.00");
  Terminal.AnsiMode = (ExitInfo.User().Attribute1() & 0x08) != 0;
  Terminal.AvatarMode = (ExitInfo.User().Attribute2() & 0x02) != 0;
  DoorClrScr();
}
