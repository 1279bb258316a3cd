// Start-up, VOK_USER.CFG and the end banner.
#include "door/door_entry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "adapters/board_totals.h"
#include "adapters/session_adapter.h"
#include "adapters/user_source.h"
#include "door/browse.h"
#include "door/command_line.h"
#include "door/config.h"
#include "door/door_text.h"
#include "door/list_screen.h"
#include "door/user_file.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/kit_files.h"
#include "kit/core/console.h"
#include "kit/core/multitasker.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/services/display_file.h"
#include "kit/services/log.h"
#include "kit/session/door_start.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/session/start_failure.h"
#include "kit/session/status_bar.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "util/text.h"

namespace {

// The yellow error line on both screens and its log line (the log's has no
// trailing space).
[[noreturn]] void MissingFile(std::string_view dir, std::string_view what, std::string_view detail = {}) {
  WriteText("\r\n");
  DoorTextColor(14);
  // Built whole: a directory of 255 characters must not cut off the reason.
  const std::string line = "-=[ Error! " + std::string(dir) + std::string(what) + " ]=-";
  WriteText(line + " \r\n");
  WriteLog(line);
  if (!detail.empty()) TellSysop(detail);
  Halt(0);
}

// The yellow line for a user base that is not there or cannot be read, and
// for the sysop what to change: the base's own reader's reason when it has
// one, else the line of VOK_USER.CFG (or --users) that named the place.
[[noreturn]] void MissingUserBase(const std::string& tried) {
  const UserBaseProblem& p = UserSource.problem;
  std::string detail = p.detail;
  if (detail.empty()) {
    const bool named = !DoorConfig.UserBase.empty();
    const std::string kind = named ? " " + std::string(DoorConfig.UserBase.view()) : "";
    if (!DoorOptions.Users.empty()) {
      detail = "   --users names " + DoorOptions.Users + ", where no" + kind +
               " user base is: name the board's user base or the directory that holds it.";
    } else {
      detail = "   Line 1 of " + std::string(KitDirs.ProgramDir.view()) + "VOK_USER.CFG names \"" +
               std::string(DoorConfig.BbsPath.view()) + "\", where no" + kind +
               " user base is: write there the directory of USERS.BBS or of a Synchronet, ENiGMA\xab or "
               "Mystic board's users, or the base itself" +
               (named ? " (line 7 names its kind)" : "") + ".";
    }
  }
  if (p.missing.empty()) {
    MissingFile(tried, " not found!..", detail);
  } else {
    MissingFile(p.missing, " not found!..", detail);
  }
}

// Start-up reads another board's drop file through the board adapter, as
// the command line asks.
void UseBoardAdapter() {
  AdapterOptions& o = SessionAdapter.Options;
  o.DropFile = DoorOptions.DropFile;
  o.SocketFd = DoorOptions.SocketFd;
  o.Node = DoorOptions.Node;
  o.Local = DoorOptions.Local;
  o.LogPath = DoorOptions.LogPath;
  o.Connect = DoorOptions.Connect;
  o.Utf8 = DoorOptions.Utf8;
  InstallSessionAdapter();
}

}  // namespace

void DoorMain() {
  DetectMultitasker();
  UseBoardAdapter();
  DoorStart();
  if (!FileExists(KitDirs.ProgramDir + "VOK_USER.CFG"))
    MissingFile(KitDirs.ProgramDir, "VOK_USER.CFG not found!..",
                "   The door's settings are VOK_USER.CFG in the program's directory: copy the commented "
                "sample from share/vok_user/ there and write its line 1.");
  StatusBar.HelpLine1 = String(std::string(26, ' ')) +
                        "[\xc4\xc4\xc4\xcd\xcd[V\xadK USERLIST V0.5]\xcd\xcd\xc4\xc4\xc4]" +
                        std::string(13, ' ');
  StatusBar.HelpLine2 = String(std::string(26, ' ')) +
                        "[\xc4\xc4\xc4\xcd\xcd[ cODED bY vORTAN ]\xcd\xcd\xc4\xc4\xc4]" +
                        std::string(7, ' ');
  WriteLog("  [\xc4\xc4\xc4\xcd\xcd[V\xadK USERLIST V0.5]\xcd\xcd\xc4\xc4\xc4]  ");
  ShowStatusBar(10);
  ReadConfig();
  // USERS.BBS, or the board's own user base that VOK_USER.CFG or --users
  // names; the error line names the file looked for.
  std::string tried;
  if (!UserBaseThere(tried)) MissingUserBase(tried);
  // Another board's session: the calls the board counts, where it keeps
  // them beside its base (its drop file tells none).
  if (Session.AdapterSession)
    if (std::optional<std::uint32_t> calls = BoardTotalCalls(UserList.Base))
      ExitInfo.SetTotalCalls(static_cast<std::int32_t>(std::min<std::uint32_t>(*calls, INT32_MAX)));
  DoorClrScr();
  OpenUserFile();
  if (UserList.PageCount == 0 && !UserList.CountPending) UserList.PageCount = 1;
  DisplayFile("VOK_USER", "", 0);
  DoorGotoXY(1, 9);
  UserList.CurrentPage = 1;
  LoadPage(0, 10);
  // Another board's base is counted by a pass over it: the first screen
  // goes out with its bar first, and the page indicator and the count are
  // drawn as soon as the count is known.
  const bool counted = !UserList.CountPending;
  DrawPage(counted);
  ClearPage();
  DoorTextColor(3);
  if (counted) {
    DoorGotoXY(66, 14);
    WriteText(Decimal(UserList.RecordCount));
  }
  DoorGotoXY(66, 18);
  WriteText(Decimal(ExitInfo.TotalCalls()));
  if (!counted) {
    Bar.BarPos = StartingEntry();
    DrawBar();
    // Both screens shown now, before the count.
    console::Present(true);
    FlushLinkOutput();
    CountUsers();
    if (UserList.PageCount == 0) UserList.PageCount = 1;
    DrawPageIndicator();
    DoorTextColor(3);
    DoorGotoXY(66, 14);
    WriteText(Decimal(UserList.RecordCount));
  }
  BrowseLoop();
  Halt(0);
}
