// Kit start-up: initialisation at program load and DoorStart.
#include "kit/session/door_start.h"

#include <iostream>
#include <optional>
#include <string>

#include "kit/core/console.h"
#include "kit/core/multitasker.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/services/language.h"
#include "kit/services/log.h"
#include "kit/services/node_files.h"
#include "kit/services/ra_config.h"
#include "kit/session/charset_probe.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/session/local_screens.h"
#include "kit/session/session_clock.h"
#include "kit/session/start_failure.h"
#include "kit/session/status_bar.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "platform/host.h"
#include "platform/link_setting.h"
#include "platform/linux_link.h"
#include "util/text.h"

DoorStartState DoorStartInfo;

void ResetDoorStart() { DoorStartInfo = DoorStartState{}; }

namespace {

constexpr std::uint16_t kFirstCompatibleVersion = 0x200;

std::string Hex16(std::uint16_t v) {
  return "0x" + std::string(HexByte(static_cast<std::uint8_t>(v >> 8)).view()) +
         std::string(HexByte(static_cast<std::uint8_t>(v)).view());
}

// A directory without its trailing separator, as find-first takes it.
std::string_view WithoutSeparator(std::string_view dir) {
  if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
  return dir;
}

// " (RA), which does not exist" and the like, for the RA directory.
std::string RaDirNote(std::string_view dir) {
  std::string note = " (RA)";
  if (host::CurrentFiles().Exists(WithoutSeparator(dir), 0x10)) return note;
  note += ", which does not exist";
  if (dir.size() >= 2 && dir[1] == ':') {
    std::string drive = "DOS_DRIVE_" + std::string(1, UpperChar(dir[0]));
    if (!host::GetEnv(drive)) note += " (" + drive + " is not set)";
  }
  return note;
}

// What the search for CONFIG.RA found, as the line below " \xfe No BBS
// system detected, halting !" or the incompatible version's line.
std::string BoardSearchDetail() {
  if (RaConfig.ConfigLoaded) {
    return "   CONFIG.RA in " + std::string(RaConfig.ConfigDir.view()) + " is of version " +
           Hex16(ConfigRa.Version()) + "; " + Hex16(kFirstCompatibleVersion) + " or later is needed.";
  }
  std::string startDir(KitDirs.StartDir.view());
  std::optional<std::string> ra = host::GetEnv("RA");
  std::string raDir = ra && !Trim(*ra).empty() ? std::string(AddDirSeparator(*ra).view()) : std::string();
  auto& files = host::CurrentFiles();
  for (const std::string& dir : {startDir, raDir}) {
    if (!dir.empty() && files.Exists(dir + "Config.RA", 0x3F))
      return "   CONFIG.RA in " + dir + " could not be opened for reading.";
  }
  std::string where = "   No CONFIG.RA in " + startDir + " (the current directory)";
  where += raDir.empty() ? std::string(", and RA is not set.") : " nor in " + raDir + RaDirNote(raDir) + ".";
  // What else the program's entry looked for (the drop files of other boards).
  if (!DoorStartInfo.SessionSearchNote.empty()) where += " " + DoorStartInfo.SessionSearchNote;
  return where;
}

}  // namespace

bool FindBbsFile(std::string_view name, std::string_view variable) {
  auto& files = host::CurrentFiles();
  if (files.Exists(name, 0x3F)) return true;
  String dir = AddDirSeparator(host::GetEnv(variable).value_or(""));
  return files.Exists(PathOrHalt(dir, name), 0x3F);
}

void DetectBbs() {
  DoorStartInfo.BbsDetected = false;
  if (DoorStartInfo.FindAdapterSession && DoorStartInfo.FindAdapterSession()) {
    Session.AdapterSession = true;
    DoorStartInfo.BbsDetected = true;
    return;
  }
  if (FindBbsFile("Config.RA", "RA")) DoorStartInfo.BbsDetected = LoadRaConfig();
  if (DoorStartInfo.BbsDetected && !DoorStartInfo.RaExitInfoPath.empty())
    KitDirs.ExitInfoPath = DoorStartInfo.RaExitInfoPath;
  if (!DoorStartInfo.BbsDetected) {
    std::string detail = BoardSearchDetail();
    bool incompatible = RaConfig.ConfigLoaded;
    // An older layout is read no further: its log name is no name of this
    // layout, so the line goes to DOLK.LOG beside the program.
    if (incompatible) {
      ConfigRa = ConfigRaImage{};
      WriteConfigDefaults();
    }
    ShowStartFailure(incompatible ? " \xfe Incompatible Remote Access version"
                                  : " \xfe No BBS system detected, halting !",
                     detail);
    Halt(0);
  }
}

void OpenLink() {
  if (Session.LocalMode || ExitInfo.User().Name().empty()) return;
  const auto port = static_cast<std::uint16_t>(Session.ComPort - 1);
  SetPort(port);
  if (!FossilInit()) {
    // What was tried: the variable's setting, else the connection the board
    // handed over (a socket, a board to connect back to), else standard
    // input and output; and why it did not open.
    std::optional<std::string> setting = host::GetEnv(host::LinkSettingName(port));
    const host::LinkSetting& handed = host::DefaultPortSetting();
    std::string tried = host::LinkSettingName(port);
    if (setting)
      tried += " is \"" + *setting + "\", which does not open";
    else if (handed.kind != host::LinkKind::kStdio)
      tried += " is not set; the connection the door was given, " + host::LinkSettingText(handed) +
               ", does not open";
    else
      tried += " is not set (standard input and output), which does not open";
    const std::string why = LinkOpenProblem();
    ShowStartFailure("Unable to initialize fossil driver!!",
                     "   COM" + std::to_string(port + 1) + ": " + tried + (why.empty() ? "" : ": " + why) + ".",
                     "\x07\x07\x07");
    Halt(0);
  }
  // The call's rate is the line rate the driver's stall rule measures by.
  host::SetCallRate(RemoteLink.FossilPort, ExitInfo.BaudRate());
}

void DoorStart() {
  RaConfig.ConfigLoaded = false;
  Session.ExitInfoLoaded = false;
  KitDirs.ExitInfoPath = FullPath(PathOrHalt(KitDirs.StartDir, "EXITINFO.BBS"));
  ExitInfo = ExitInfoImage{};
  ConfigRa = ConfigRaImage{};
  ModemRa = ModemRaImage{};
  WriteConfigDefaults();
  Terminal.AnsiMode = true;  // the local screen speaks ANSI until the caller's settings are known
  AttachLocalScreens();      // before the first check, so that a failure is seen
  DetectBbs();
  Console.directWrites = ConfigRa.DirectScreenWrites() != 0 && !Multitasker.DesqviewPresent;
  Console.snowCheck = ConfigRa.SnowCheck() != 0;
  if (Session.KitActive) return;

  Session.KitActive = true;
  InitSessionClock();
  InitKeyInput();  // the screen and the link's output are handed on before every wait
  console::SetTextAttr(7);
  Terminal.RemoteAttr = 7;
  console::ClrScr();
  if (!Session.AdapterSession) {
    // An adapter has filled the images from its drop file already, and its
    // session has the built-in texts at once: no language file to look for.
    ReadExitInfo();
    ReadDorInfo();
    if (!LoadLanguage()) WriteLog(kNoLanguageWarning);
  }
  Session.LocalMode = ExitInfo.BaudRate() == 0;
  if (!Session.LocalMode && Session.ComPort == 0) {
    // Without a port from DORINFO1.DEF the caller is on the driver's default
    // connection, COM1 (standard input and output unless FOSSIL_COM1 says
    // otherwise); port 0 - 1 would name no port at all.
    WriteLog(DropFiles.DorInfoRead ? "DORINFO1.DEF names no COM port; using COM1."
                                   : "No DORINFO1.DEF found; using COM1.");
    Session.ComPort = 1;
  }
  SettleLocalScreens();  // the terminal is the sysop's unless the caller is on it; the node's socket
  // The board's log is known now.
  if (!LocalScreens.MonitorProblem.empty()) WriteLog(LocalScreens.MonitorProblem);
  if (!Session.LocalMode && ExitInfo.User().Name().empty()) {
    // A caller on a line without a name: no link is opened for nobody, and
    // the first clock step would take that for a lost carrier.
    ShowStartFailure(" \xfe EXITINFO.BBS names no caller, halting !",
                     "   The caller's name in " + std::string(KitDirs.ExitInfoPath.view()) +
                         " is empty, but the session is on a line (baud " +
                         std::to_string(ExitInfo.BaudRate()) + ").");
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
  FindCallerCharset();  // before the first screen, which it may then send in UTF-8
  DoorClrScr();
}
