// The board's configuration images and their reader.
#include "kit/services/ra_config.h"

#include <iostream>

#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "platform/host.h"
#include "util/text.h"

RaConfigState RaConfig;

void ResetRaConfig() {
  ConfigRa = ConfigRaImage{};
  ModemRa = ModemRaImage{};
  RaConfig = RaConfigState{};
}

namespace {

constexpr std::uint16_t kFirstCompatibleVersion = 0x200;
constexpr std::uint8_t kShareRead = host::open_mode::kRead | host::open_mode::kDenyWrite;

// Opens path1, else path2, read-only deny-write; which tells 1 or 2.
bool OpenEither(std::string_view path1, std::string_view path2, host::FileHandle& f, int* which = nullptr) {
  auto& files = host::CurrentFiles();
  int opened = files.Open(path1, kShareRead, f) == host::kOk   ? 1
               : files.Open(path2, kShareRead, f) == host::kOk ? 2
                                                               : 0;
  if (which) *which = opened;
  return opened != 0;
}

// Reads up to n bytes from an open file into image and closes it; a shorter
// file leaves the rest of the image as it was. I/O errors are run-time errors.
void ReadImage(host::FileHandle f, std::uint8_t* image, std::size_t n) {
  auto& files = host::CurrentFiles();
  std::size_t got = 0;
  int err = files.Read(f, image, n, got);
  if (err != host::kOk) {
    files.Close(f);
    CheckIo(err);
  }
  CheckIo(files.Close(f));
}

}  // namespace

void WriteConfigDefaults() {
  // A program directory too long for the 60-character field leaves the name
  // empty; WriteLog then uses the full ProgramDir + "DOLK.LOG", never a cut
  // path.
  String log = KitDirs.ProgramDir + "DOLK.LOG";
  if (log.size() <= 60 && KitDirs.ProgramDir.size() + 8 <= String::kCapacity) ConfigRa.SetLogFileName(log);
  ConfigRa.SetStatusBarBack(7);
  ConfigRa.SetChatMarkFore(7);
}

bool LoadRaConfig() {
  RaConfig.BbsDir.clear();
  RaConfig.ConfigDir.clear();
  if (auto ra = host::GetEnv("RA"); ra && !Trim(*ra).empty()) {
    if (ra->size() > String::kCapacity) PathOrHalt(*ra);
    RaConfig.BbsDir = AddDirSeparator(*ra);
  }

  host::FileHandle f;
  int which = 0;
  if (!OpenEither(PathOrHalt(KitDirs.StartDir, "Config.Ra"), PathOrHalt(RaConfig.BbsDir, "Config.RA"), f, &which)) {
    std::cout << "\xfe Error opening CONFIG.RA!\r\n" << std::flush;
  } else {
    ReadImage(f, ConfigRa.bytes.data(), ConfigRa.bytes.size());
    RaConfig.ConfigLoaded = true;
    RaConfig.ConfigDir = which == 1 ? KitDirs.StartDir : RaConfig.BbsDir;
  }

  RaConfig.BbsDir = RaConfig.ConfigLoaded ? AddDirSeparator(ConfigRa.SystemDir()) : String();
  if (ConfigRa.MultiNode() == 0) KitDirs.ExitInfoPath = FullPath(PathOrHalt(RaConfig.BbsDir, "EXITINFO.BBS"));
  if (ConfigRa.Version() < kFirstCompatibleVersion) return false;

  if (!OpenEither(PathOrHalt(KitDirs.StartDir, "Modem.Ra"), PathOrHalt(RaConfig.BbsDir, "Modem.RA"), f)) {
    std::cout << "\xfe Error opening MODEM.RA\r\n" << std::flush;
  } else {
    ReadImage(f, ModemRa.bytes.data(), ModemRa.bytes.size());
  }
  return true;
}
