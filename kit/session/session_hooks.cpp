// The session's procedures behind the output layer's callbacks.
#include "kit/session/session_hooks.h"

#include "kit/services/board_info.h"
#include "kit/services/date_format.h"
#include "kit/services/display_file.h"
#include "kit/services/language.h"
#include "kit/services/node_messages.h"
#include "kit/session/key_input.h"
#include "kit/session/program_runner.h"
#include "kit/session/status_bar.h"
#include "kit/term/term_hooks.h"

namespace {

// A key goes back to the queue the last key read came from.
void PutBackLastKey(char k) { PutBackKey(k, KeyInput.LastKeyWasLocal); }

String FlagText(std::uint8_t flags) { return String(FlagString(flags)); }

// ^K! inside a display file is nested in it and pages as it does; anywhere
// else the file is shown on its own with S as its stop key.
void ShowMacroFile(std::string_view name) {
  if (Display.DisplayActive)
    DisplayFile(name, "", Display.DisplayPaging);
  else
    DisplayFile(name, "sS", 1);
}

}  // namespace

void InstallSessionHooks() {
  TermHooks = TermCallbacks{
      DoorKeyPressed, DoorReadKey, DoorReadKeyIn, PutBackLastKey, DoorFlushKeys, DoorDelay,
      LangText, CurrentLanguageName, FormatDate, FlagText,
      MessageBaseInfo, UserCount, GroupName,
      ShowMacroFile, RunCommand,
      ShowNodeMessages, ShowStatusBar,
  };
}
