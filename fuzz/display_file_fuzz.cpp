// Display files: the input's tail shown as a display file of the kind the
// first byte chooses, with its macro and colour codes, paging and stop keys
// typed by the caller (the second byte says how many of the input's bytes
// are keys). The cursor stays on the screen.
#include "fuzz/fuzz_support.h"
#include "kit/services/display_file.h"
#include "kit/term/macro_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::ResetForInput();
  ResetDisplayFile();
  ResetMacroCodes();
  const std::uint8_t flags = data[0];
  static const char* const kExt[] = {".ASC", ".ANS", ".AVT", ".DLK"};
  const std::string name = std::string("SCREEN") + kExt[flags & 3];
  const std::size_t keys = std::min<std::size_t>(data[1], size - 2);
  fuzz::Fakes().link.Feed(std::string_view(reinterpret_cast<const char*>(data + 2), keys));
  fuzz::WriteFile(name, data + 2 + keys, size - 2 - keys);
  Session.LocalMode = false;
  SetPort(0);
  Terminal.AnsiMode = (flags & 4) != 0;
  Terminal.AvatarMode = (flags & 8) != 0;
  ExitInfo.User().SetName("John Doe");
  ExitInfo.User().SetLocation("Springfield");
  ExitInfo.SetStatusPage((flags & 16) ? 1 : 10);
  if (flags & 16) ShowStatusBar(1);
  InstallDoorDevice();
  fuzz::RunGuarded([&] { DisplayFile(fuzz::ScratchPath(name), (flags & 32) ? "sS" : "", (flags & 64) ? 1 : 0); });
  fuzz::CheckCursor();
  RestoreLocalOutput();
  return 0;
}
