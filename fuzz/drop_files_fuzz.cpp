// DORINFO1.DEF and USERON.BBS: the real readers on the input as one of the
// files (the first byte chooses), then the caller's UserOn.BBS record
// rewritten, which must leave every other record as it was.
#include <fstream>
#include <sstream>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::ResetForInput();
  const bool userOn = (data[0] & 1) != 0;
  ConfigRa.SetMultiNode((data[0] & 2) ? 1 : 0);
  ExitInfo.User().SetName("John Doe");
  ExitInfo.User().SetHandle("Johnny");
  ExitInfo.User().SetLocation("Springfield");
  Session.ExitInfoLoaded = true;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::WriteFile(userOn ? "UserOn.BBS" : "DorInfo1.Def", input);
  fuzz::RunGuarded([] { ReadDorInfo(); });
  if (!userOn) return 0;
  FUZZ_CHECK(!DropFiles.UserOnFound || DropFiles.UserOn.Name() == ExitInfo.User().Name());
  fuzz::RunGuarded([] { UpdateUserOn(); });
  std::ifstream in(fuzz::ScratchPath("UserOn.BBS"), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string back = ss.str();
  FUZZ_CHECK(back.size() == input.size());
  const std::size_t own = static_cast<std::size_t>(DropFiles.UserOnRecNo) * UserOnRecord::kSize;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (DropFiles.UserOnFound && i >= own && i < own + UserOnRecord::kSize) continue;
    FUZZ_CHECK(back[i] == input[i]);
  }
  return 0;
}
