// PageStat.RA and the messages other nodes leave in NODEn.RA: the real
// readers on the input as the file (the first byte chooses). A message is
// shown through the door text device, every ^A answered with Enter.
#include "fuzz/fuzz_support.h"
#include "kit/services/node_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::ResetForInput();
  const std::uint8_t flags = data[0];
  if ((flags & 1) == 0) {
    fuzz::WriteFile("PageStat.RA", data + 1, size - 1);
    std::uint8_t status = 0;
    fuzz::RunGuarded([&] { status = ReadPageStat(); });
    FUZZ_CHECK(status >= 1 && status <= 3);
    return 0;
  }
  static fuzz::EnterKeyboard enter;
  host::ScopedHost<host::Keyboard> keys(enter);
  ConfigRa.SetMultiNode(1);
  Session.NodeKnown = true;
  Session.NodeNumber = 1;
  Session.LocalMode = (flags & 2) != 0;
  SetPort(0);
  Terminal.AnsiMode = (flags & 4) != 0;
  Terminal.AvatarMode = (flags & 8) != 0;
  InstallDoorDevice();
  fuzz::WriteFile("NODE1.RA", data + 1, size - 1);
  fuzz::RunGuarded([] { ShowNodeMessages(); });
  fuzz::CheckCursor();
  RestoreLocalOutput();
  return 0;
}
