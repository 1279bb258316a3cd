// CONFIG.RA and MODEM.RA: the real reader on the input as one of the files
// (the first byte chooses; the other file is a sound one), then what reads
// the configuration's fields in place: the status bar, the paging hours,
// the node files' directory, a purge.
#include "fuzz/fuzz_support.h"
#include "kit/services/node_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::ResetForInput();
  const bool modem = (data[0] & 1) != 0;
  ConfigRaImage good;
  good.SetVersion(0x200);
  good.SetSystemDir(fuzz::Scratch() + "/");
  if (modem) {
    fuzz::WriteFile("CONFIG.RA", std::string_view(reinterpret_cast<const char*>(good.bytes.data()), good.bytes.size()));
    fuzz::WriteFile("MODEM.RA", data + 1, size - 1);
  } else {
    fuzz::WriteFile("CONFIG.RA", data + 1, size - 1);
    fuzz::WriteFile("MODEM.RA", std::string(ModemRaImage::kSize, '\0'));
  }
  fuzz::RunGuarded([] {
    if (!LoadRaConfig()) return;
    // Empty or ending in a separator; "C:" names a drive's current directory.
    const char last = RaConfig.BbsDir.back();
    FUZZ_CHECK(RaConfig.BbsDir.empty() || last == '\\' || last == '/' || last == ':');
    Session.LocalMode = false;
    SetPort(0);
    for (std::uint8_t page = 1; page <= 10; ++page) ShowStatusBar(page);
    fuzz::CheckCursor();
    for (int day = 0; day < 7; ++day) {
      fuzz::Fakes().clock.now.dayOfWeek = day;
      SysopAvailable();
    }
    PurgeOutput();
  });
  return 0;
}
