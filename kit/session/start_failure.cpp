// Start-up failures made visible.
#include "kit/session/start_failure.h"

#include <iostream>

#include "kit/core/session_state.h"
#include "kit/services/log.h"
#include "platform/host.h"
#include "platform/linux_link.h"
#include "platform/local_terminal.h"
#include "util/cp437.h"
#include "util/text.h"

StartFailureState StartFailure;

void ResetStartFailure() { StartFailure = StartFailureState{}; }

namespace {

// Standard error is the caller's link: a remote session whose connection is
// the very file standard error writes to. Before the drop file is read there
// is no caller yet.
bool ErrorStreamIsCallersLink() { return SessionKnownRemote() && host::LinkUsesDescriptor(SessionPort(), 2); }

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

void TellSysop(std::string_view detail) {
  if (StartFailure.ErrorStream && !host::LocalTerminalAttached() && !ErrorStreamIsCallersLink())
    *StartFailure.ErrorStream << Cp437TextToUtf8(detail) << std::endl;
  WriteLog(std::string(Trim(detail).view()).substr(0, String::kCapacity));
}

void ShowPathTooLong(std::string_view path) {
  const std::string head(path.substr(0, 60));
  ShowStartFailure(" \xfe Path longer than 255 characters: " + head + "...",
                   "   It has " + std::to_string(path.size()) +
                       " characters, and the board's files take paths of at most 255: start the door from a "
                       "directory with a shorter path. The path: " + std::string(path));
}
