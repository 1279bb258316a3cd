// Start-up failures made visible, and the sysop's screens.
#include "kit/session/start_failure.h"

#include <iostream>

#include "kit/core/kit_dirs.h"
#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "kit/services/log.h"
#include "kit/services/ra_config.h"
#include "kit/session/door_start.h"
#include "kit/session/drop_files.h"
#include "platform/host.h"
#include "platform/linux_link.h"
#include "platform/local_terminal.h"
#include "platform/monitor_server.h"
#include "util/cp437.h"
#include "util/text.h"

StartFailureState StartFailure;

void ResetStartFailure() { StartFailure = StartFailureState{}; }

namespace {

constexpr std::uint16_t kFirstCompatibleVersion = 0x200;

// The port the session uses, or will use: COM1 until DORINFO1.DEF names one.
std::uint16_t SessionPort() {
  return static_cast<std::uint16_t>(Session.ComPort == 0 ? 0 : Session.ComPort - 1);
}

bool KnownLocal() { return DropFiles.ExitInfoLoaded && ExitInfo.BaudRate() == 0; }
bool KnownRemote() { return DropFiles.ExitInfoLoaded && ExitInfo.BaudRate() != 0; }

// Standard error is the caller's link: a remote session whose connection is
// the very file standard error writes to. Before the drop file is read there
// is no caller yet.
bool ErrorStreamIsCallersLink() { return KnownRemote() && host::LinkUsesDescriptor(SessionPort(), 2); }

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

// A line for the 80-column local screen: broken at spaces so that no row
// is longer than 79 characters (the 80th would move the cursor on by
// itself); a word longer than a row is left to the screen's own wrap.
std::string WrappedForScreen(std::string_view line) {
  constexpr std::size_t kWidth = 79;
  std::string out;
  while (line.size() > kWidth) {
    std::size_t cut = line.rfind(' ', kWidth);
    if (cut == std::string_view::npos || cut == 0) break;
    out.append(line.substr(0, cut));
    out += "\r\n";
    line.remove_prefix(cut + 1);
  }
  out.append(line);
  return out;
}

}  // namespace

std::string DosErrorName(int err) {
  switch (err) {
    case host::kFileNotFound: return "file not found";
    case host::kPathNotFound: return "path not found";
    case host::kTooManyOpenFiles: return "too many open files";
    case host::kAccessDenied: return "access denied";
    case host::kInvalidDrive: return "no DOS_DRIVE_ setting for its drive";
    case host::kSharingViolation: return "held by another program";
    default: return "DOS error " + std::string(NumToStr(err).view());
  }
}

void ShowStartFailure(std::string_view text, std::string_view detail, std::string_view tail) {
  // Before the text device is installed this is the local screen only.
  std::cout << text << "\r\n";
  if (!detail.empty()) std::cout << WrappedForScreen(detail) << "\r\n";
  std::cout << tail << std::flush;
  if (StartFailure.ErrorStream && !host::LocalTerminalAttached() && !ErrorStreamIsCallersLink()) {
    std::ostream& err = *StartFailure.ErrorStream;
    err << Cp437TextToUtf8(text) << "\n";
    if (!detail.empty()) err << Cp437TextToUtf8(detail) << "\n";
    err << std::flush;
  }
  std::string line(Trim(text).view());
  if (!detail.empty()) {
    line += ' ';
    line += Trim(detail).view();
  }
  WriteLog(line.substr(0, String::kCapacity));
}

bool CallerMayBeOnStdio() { return !KnownLocal() && host::LinkUsesStdio(SessionPort()); }

void AttachLocalScreens() {
  if (!DoorStartInfo.AttachTerminal) return;
  if (!CallerMayBeOnStdio()) host::AttachLocalTerminal(0, 1);
  if (host::MonitorServerRunning()) return;
  const std::string path = host::MonitorSocketPath();
  std::string why;
  if (host::StartMonitorServer(path, &why)) AddPreWaitHook(host::ServiceMonitors);
  else DoorStartInfo.MonitorProblem = "No monitor socket at " + path + ": " + why + ".";
}

void SettleLocalTerminal() {
  if (!DoorStartInfo.AttachTerminal) return;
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
