// Puts every piece of the kit's state back as it is at program load, for a
// test fixture's SetUp.
#pragma once

#include "kit/services/display_file.h"
#include "kit/services/language.h"
#include "kit/services/ra_config.h"
#include "kit/session/door_start.h"
#include "kit/session/drop_files.h"
#include "kit/session/exit_handler.h"
#include "kit/session/key_input.h"
#include "kit/session/kit_dirs.h"
#include "kit/session/session_clock.h"
#include "kit/session/session_state.h"
#include "kit/session/status_bar.h"
#include "kit/term/console.h"
#include "kit/term/link.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "kit/term/macro_codes.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"

namespace kitstate {

// Calls the kit modules' reset functions one after another, the console first and the door start
// last. They take no arguments because the state they restore is global to the process, so a test
// that skips this call can inherit what an earlier test in the same process left behind.
inline void ResetKitState() {
  console::Reset();
  ResetKeyInput();
  ResetSessionClock();
  ResetSessionState();
  ResetRemoteLink();
  ResetRemoteTerminal();
  ResetLocalAnsi();
  ResetLocalAvatar();
  ResetTextDevice();
  ResetMacroCodes();
  ResetStatusBar();
  ResetLanguage();
  ResetDisplayFile();
  ResetKitDirs();
  ResetDropFiles();
  ResetRaConfig();
  ResetExitState();
  // The list is kept by hand: new global state in the kit leaks between tests until its reset is
  // called here.
  ResetDoorStart();
}

}  // namespace kitstate
