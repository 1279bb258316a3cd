// Output bytes through the door text device: colour codes, macro codes
// about a fixture caller, centring, the caller's AVATAR and ANSI replayed on
// the local screen, with the status bar shown or hidden.
// The cursor and the window stay on the screen.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::ResetForInput();
  const std::uint8_t flags = data[0];
  Session.LocalMode = (flags & 1) != 0;
  SetPort(0);
  Terminal.AnsiMode = (flags & 2) != 0;
  Terminal.AvatarMode = (flags & 4) != 0;
  ExitInfo.SetStatusPage((flags & 8) ? 1 : 10);
  if (flags & 8) ShowStatusBar(1);
  // A caller for the macro codes to tell about.
  ExitInfo.User().SetName("John Doe");
  ExitInfo.User().SetHandle("Johnny");
  ExitInfo.User().SetLocation("Springfield");
  ExitInfo.User().SetLanguageNumber(1);
  InstallDoorDevice();
  std::string_view out(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::RunGuarded([&] {
    // Bit 4: in pieces of the first byte's length, as separate writes.
    const std::size_t piece = (flags & 16) ? (data[0] >> 5) + 1 : out.size() + 1;
    for (std::size_t at = 0; at < out.size(); at += piece) {
      std::string_view p = out.substr(at, piece);
      std::cout.write(p.data(), static_cast<std::streamsize>(p.size()));
      std::cout.flush();
      fuzz::CheckCursor();
    }
  });
  fuzz::CheckCursor();
  RestoreLocalOutput();
  return 0;
}
