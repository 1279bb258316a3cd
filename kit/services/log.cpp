// The log file.
#include "kit/services/log.h"

#include <string>

#include "kit/core/date_time.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/session_state.h"
#include "kit/services/date_format.h"
#include "kit/services/ra_config.h"
#include "platform/host.h"
#include "util/cp437.h"
#include "util/text.h"

LogState KitLog;

void ResetLog() { KitLog = LogState{}; }

std::string LogFilePath() {
  // An empty name in CONFIG.RA (or a program directory too long for the
  // field) leaves the kit's own log beside the program.
  std::string name = !KitLog.Path.empty() ? KitLog.Path : std::string(ConfigRa.LogFileName().view());
  if (name.empty()) return std::string(KitDirs.ProgramDir.view()) + "DOLK.LOG";
  // "*N" in the name stands for the node. The name is upper-cased only to
  // find it: on Linux an upper-cased path names a different file.
  std::size_t at = std::string(UpperStr(name).view()).find("*N");
  if (at != std::string::npos) name.replace(at, 2, NumToStr(Session.NodeNumber).view());
  // The board keeps a relative log name beside its CONFIG.RA.
  if (RaConfig.ConfigLoaded && !IsAbsolutePath(name)) name = std::string(RaConfig.ConfigDir.view()) + name;
  return name;
}

void WriteLog(std::string_view text) {
  std::string line = "> ";
  if (ConfigRa.LogStyle() == 0) {
    line += std::string(FormatDate(DateString(), 4).substr(0, 6)) + " ";
    line += std::string(TimeString(true).view()) + " ";
    const std::string tag = KitLog.BoardTag.empty() ? std::string("RA") : KitLog.BoardTag;
    line += tag + std::string(PadLeftWith(NumToStr(Session.NodeNumber), 2, '0').view()) + " ";
  } else {
    line += std::string(TimeString(true).view()) + "  ";
  }
  if (KitLog.BoardTag.empty()) {
    line += text;
    line += "\r\n";
  } else {
    line = Cp437TextToUtf8(line + std::string(text));
    line += "\n";
  }

  // Appending with creation when missing; an existing log is never truncated.
  host::FileHandle f;
  if (host::CurrentFiles().OpenAppend(LogFilePath(), f) != 0) return;
  host::CurrentFiles().Write(f, line.data(), line.size());
  host::CurrentFiles().Close(f);
}
