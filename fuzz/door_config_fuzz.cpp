// VOK_USER.CFG: the input as the file, read by the real reader; a ^Z ends
// the file wherever it stands, so the bytes after one change nothing. The
// directory it names is looked up as the door looks for USERS.BBS, then the
// configuration is used on a sound user file: the first page in its colour,
// the list style's animation, the search prompt and the information screen
// with the hidden text. Run-time error 106 and a halt are outcomes.
#include <cstring>

#include "door/browse.h"
#include "door/config.h"
#include "door/credits.h"
#include "door/door_entry.h"
#include "kit/core/kit_files.h"
#include "door/door_reset.h"
#include "door/list_screen.h"
#include "door/search.h"
#include "door/user_file.h"
#include "door/user_info.h"
#include "fuzz/fuzz_support.h"

namespace {

// What a parse gave: the fields, or the run-time error it ended with.
struct Parsed {
  int error = 0;
  DoorConfiguration config;
};

Parsed Parse(std::string_view text) {
  Parsed p;
  ResetDoorConfig();
  try {
    ParseConfig(text);
  } catch (const RunTimeErrorExit& e) {
    p.error = e.code;
  }
  p.config = DoorConfig;
  return p;
}

bool Same(const Parsed& a, const Parsed& b) {
  if (a.error != b.error) return false;
  if (a.error != 0) return true;
  const DoorConfiguration &x = a.config, &y = b.config;
  return x.BbsPath == y.BbsPath && x.PrivateLevel == y.PrivateLevel && x.UseHandles == y.UseHandles &&
         x.ListColour == y.ListColour && x.HiddenText == y.HiddenText && x.ListStyle == y.ListStyle;
}

std::string Users() {
  std::string bytes;
  for (const char* name : {"John Doe", "Jane Roe"}) {
    UserRecord r;
    r.View().SetName(name);
    r.View().SetHandle("Handle");
    r.View().SetLocation("Springfield");
    r.View().SetVoicePhone("555-0100");
    bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ResetForInput();
  ResetDoor();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile("VOK_USER.CFG", data, size);
  fuzz::WriteFile("USERS.BBS", Users());

  // The parse of the bytes before the first ^Z is the parse of the whole.
  const std::size_t eof = text.find('\x1a');
  if (eof != std::string_view::npos) FUZZ_CHECK(Same(Parse(text), Parse(text.substr(0, eof))));

  ResetDoorConfig();
  bool read = false;
  try {
    ReadConfig();
    read = true;
  } catch (const RunTimeErrorExit& e) {
    FUZZ_CHECK(e.code == 106);  // the only error a file that opened can give
  }
  if (!read) return 0;
  FUZZ_CHECK(Same(Parse(text), Parsed{0, DoorConfig}));
  const Parsed mine = Parse(text);
  DoorConfig = mine.config;

  fuzz::EnterKeyboard enter;
  host::ScopedHost<host::Keyboard> keysGuard(enter);
  Session.LocalMode = false;
  SetPort(0);
  Terminal.AnsiMode = true;
  ExitInfo.SetTimeLimit(60);
  ExitInfo.User().SetSecurity(50);
  InstallDoorDevice();
  fuzz::RunGuarded([] {
    // The directory from the file, as the door looks for the user file there.
    FileExists(DoorConfig.BbsPath + "\\USERS.BBS");
    DoorConfig.BbsPath = fuzz::Scratch().c_str();
    OpenUserFile();
    UserList.CurrentPage = 1;
    ReloadPage();
    fuzz::CheckCursor();
    if (DoorConfig.ListStyle == 1) AnimateSideBars();
    if (DoorConfig.ListStyle == 2) AnimateTitle();
    PromptInput(false);
    fuzz::CheckCursor();
    Search.SearchText = "john doe";
    ShowUserInfo();
    fuzz::CheckCursor();
  });
  fuzz::CheckCursor();
  ResetUserList();
  RestoreLocalOutput();
  return 0;
}
