// Every reset of the kit, in one place.
#include "kit/session/kit_reset.h"

#include "kit/core/console.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/multitasker.h"
#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "kit/services/display_file.h"
#include "kit/services/language.h"
#include "kit/services/log.h"
#include "kit/services/node_messages.h"
#include "kit/services/ra_config.h"
#include "kit/session/door_start.h"
#include "kit/session/drop_files.h"
#include "kit/session/exit_handler.h"
#include "kit/session/key_input.h"
#include "kit/session/local_screens.h"
#include "kit/session/session_clock.h"
#include "kit/session/session_hooks.h"
#include "kit/session/start_failure.h"
#include "kit/session/status_bar.h"
#include "kit/term/caller_run.h"
#include "kit/term/colour_codes.h"
#include "kit/term/link.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "kit/term/macro_codes.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/term_hooks.h"
#include "kit/term/text_device.h"
#include "platform/link_setting.h"

// Neither RunKitProgram nor KitInit calls this: they set afresh only KitExit, the directories and
// a few session fields. Keys left in KeyInput's queues, for example, are cleared by the
// ResetKeyInput call below.
void ResetKit() {
  // Core.
  console::Reset();
  ResetMultitasker();
  ResetWait();
  ResetSessionState();
  ResetKitDirs();
  ResetRaConfig();   // the CONFIG.RA and MODEM.RA images with the services' state
  ResetDropFiles();  // the EXITINFO.BBS image with the session's drop-file state
  // Term.
  ResetTermHooks();
  ResetRemoteLink();
  ResetRemoteTerminal();
  ResetLocalAnsi();
  ResetLocalAvatar();
  ResetTextDevice();
  ResetColourCodes();
  ResetCallerRun();
  ResetMacroCodes();
  // Services.
  ResetLanguage();
  ResetDisplayFile();
  ResetNodeMessages();
  ResetLog();
  // Session.
  ResetKeyInput();
  ResetSessionClock();
  ResetStatusBar();
  ResetExitState();
  ResetDoorStart();
  ResetStartFailure();
  // Puts AttachTerminal back to false, so AttachLocalScreens and SettleLocalScreens return at once
  // until KitMain sets it again. The call replaces only the struct: it neither detaches an
  // attached terminal nor stops a running monitor server.
  ResetLocalScreens();
  // Has to follow ResetTermHooks, which would otherwise undo it. KitInit makes the same call, so
  // this one serves code that uses the kit without going through KitInit.
  InstallSessionHooks();
  // Host.
  host::ResetDefaultPortSetting();
}
