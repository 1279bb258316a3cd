// The program runner: command-line codes, then the hand-over of the session
// to another program and its take-back.
#include "kit/session/program_runner.h"

#include <optional>
#include <string>

#include "kit/core/console.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/services/log.h"
#include "kit/services/ra_config.h"
#include "kit/session/door_start.h"
#include "kit/session/drop_files.h"
#include "kit/session/exit_handler.h"
#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "kit/session/status_bar.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "platform/host.h"
#include "platform/local_terminal.h"
#include "platform/process.h"
#include "platform/serial_driver.h"
#include "util/text.h"

namespace {

constexpr std::size_t kMaxReplacement = 40;

// Characters a shell or DOS command interpreter acts on, and the path
// separators (a name must not reach into other directories).
constexpr std::string_view kCommandSpecial = "\"#$%&'()*;<>?[\\]^`{|}~!/";

std::string Decimal(long long v) { return std::to_string(v); }

String NamePart(bool last) {
  PString<35> name = ExitInfo.User().Name();
  std::size_t sp = name.find(' ');
  if (sp == std::string_view::npos) return name;
  return last ? String(name.substr(sp + 1)) : String(name.substr(0, sp));
}

}  // namespace

String CommandSafeText(std::string_view text) {
  String out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || kCommandSpecial.find(c) != std::string_view::npos) continue;
    out.push_back(c);
  }
  return out;
}

CommandLine ExpandCommandCodes(std::string_view command) {
  CommandLine r;
  std::string out;
  std::string fromCaller;  // '1' where out's character is caller text
  std::size_t i = 0;
  while (i < command.size()) {
    char c = command[i];
    if (c == '*' && i + 1 < command.size()) {
      std::optional<std::string> rep;
      bool caller = false;
      switch (UpperChar(command[i + 1])) {
        case 'A': case 'D': case '!': case '0': case '1': case 'M':
          rep = "";
          break;
        case 'B':  // the call's speed
          rep = Decimal(Session.LocalMode ? 0 : ExitInfo.BaudRate());
          break;
        case 'C':
          rep = host::GetEnv("COMSPEC").value_or("");
          break;
        case 'F':  // first name
          rep = CommandSafeText(NamePart(false)).str();
          caller = true;
          break;
        case 'G':
          rep = std::string(1, Terminal.AnsiMode ? '1' : '0');
          break;
        case 'H':
          rep = "";
          r.keepPort = true;
          break;
        case 'L':  // last name
          rep = CommandSafeText(NamePart(true)).str();
          caller = true;
          break;
        case 'N':
          rep = Decimal(Session.NodeNumber);
          break;
        case 'P':
          rep = Decimal(Session.ComPort);
          break;
        case 'R':  // the caller's record in USERS.BBS
          rep = Decimal(ExitInfo.UserRecordNumber());
          break;
        case 'T':  // minutes left
          rep = Decimal(ExitInfo.TimeLimit());
          break;
        case '#':
          rep = "";
          r.keepChat = false;
          break;
        default:
          break;
      }
      if (rep) {
        if (rep->size() > kMaxReplacement) rep->resize(kMaxReplacement);
        out += *rep;
        fromCaller.append(rep->size(), caller ? '1' : '0');
        i += 2;
        continue;
      }
    }
    out += c;
    fromCaller += '0';
    ++i;
  }
  r.line = out;
  for (std::size_t k = 0; k < r.line.size(); ++k) r.callerText[k] = fromCaller[k] == '1';
  return r;
}

ProgramCall SplitCommandLine(const CommandLine& cmd) {
  ProgramCall call;
  std::string_view line = cmd.line;
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  auto splits = [&](std::size_t k) { return line[k] == ' ' && !cmd.callerText[k]; };
  bool programHasCallerText = false;
  while (i < line.size() && !splits(i)) {
    programHasCallerText |= cmd.callerText[i];
    call.program += line[i++];
  }
  // The caller's name never chooses the program.
  if (programHasCallerText) call.program.clear();
  std::string arg;
  for (++i; i < line.size(); ++i) {
    if (splits(i)) {
      if (!arg.empty()) call.args.push_back(arg);
      arg.clear();
    } else {
      arg += line[i];
    }
  }
  if (!arg.empty()) call.args.push_back(arg);
  return call;
}

void RunCommand(std::string_view command) {
  CommandLine cmd = ExpandCommandCodes(command);
  host::Files& files = host::CurrentFiles();

  bool savedFreeze = SessionClock.TimeFrozen;
  SessionClock.TimeFrozen = true;
  WriteExitInfo();
  const std::uint8_t pageBefore = ExitInfo.StatusPage();
  ShowStatusBar(10);
  std::string before;
  CheckIo(files.GetCurrentDir(before));
  CheckIo(files.ChangeDir(KitDirs.LoadDir));
  ProgramCall call = SplitCommandLine(cmd);
  UpdateUserOn();

  // Hand-over: the link (unless *H) and the local terminal in its normal mode.
  if (!cmd.keepPort) FossilDeinit();
  console::Present(true);
  host::SuspendLocalTerminal();
  int err = host::kOk;
  std::string path = call.program.empty() ? std::string() : files.HostPath(call.program, err);
  // The caller hanging up or the door's own end (a signal) ends the program.
  host::ProgramWatch watch;
  watch.hangupFd = Session.LocalMode ? -1 : host::CurrentLink().HangupDescriptor(RemoteLink.FossilPort);
  watch.stop = [] { return KitSignals.Hangup != 0 || KitSignals.Terminate != 0; };
  if (!path.empty() && err == host::kOk) host::RunProgram(path, call.args, &watch);
  const bool endedEarly = watch.ended != host::RunEnd::kProgram;

  // Take-back.
  host::ResumeLocalTerminal();
  console::MarkDirty();
  console::Present(true);
  OpenLink();
  RestartClockFromNow();  // the run costs neither time nor inactivity
  RestartInactivity();
  CheckIo(files.ChangeDir(before));
  if (endedEarly) {
    // The session ends. A program ended in the middle of its work may have
    // left EXITINFO.BBS half-written: the image from before the run is what
    // the exit steps write back.
    ExitInfo.SetStatusPage(pageBefore);
    SessionClock.TimeFrozen = savedFreeze;
    CheckSignals();
    WriteLog("Carrier lost.");
    Halt(0);
  }
  ReadExitInfo();
  if (!cmd.keepChat) ExitInfo.SetWantsChat(false);
  ShowStatusBar(static_cast<std::uint8_t>(ExitInfo.StatusPage() + 10));
  SessionClock.TimeFrozen = savedFreeze;
  UpdateUserOn();
}
