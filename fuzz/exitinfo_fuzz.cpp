// EXITINFO.BBS: the real reader on the input as the file, the status bar's
// pages built from the image, then the write-back, which must keep every
// byte it does not own.
#include <fstream>
#include <sstream>

#include "fuzz/fuzz_support.h"

namespace {
std::string ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ResetForInput();
  fuzz::WriteFile("EXITINFO.BBS", data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool read = fuzz::RunGuarded([] { ReadExitInfo(); });
  FUZZ_CHECK(read);  // an existing file always reads
  fuzz::RunGuarded([] {
    for (std::uint8_t page = 1; page <= 10; ++page) {
      PString<80> l1, l2;
      BuildStatusLines(page, l1, l2);
    }
    CallerAge();
  });
  const bool written = fuzz::RunGuarded([] { WriteExitInfo(); });
  FUZZ_CHECK(written);
  const std::string back = ReadBack(fuzz::ScratchPath("EXITINFO.BBS"));
  FUZZ_CHECK(back.size() == std::max<std::size_t>(size, ExitInfoImage::kSize));
  FUZZ_CHECK(back.compare(0, ExitInfoImage::kSize,
                          std::string(reinterpret_cast<const char*>(ExitInfo.bytes.data()), ExitInfoImage::kSize)) == 0);
  if (size > ExitInfoImage::kSize) FUZZ_CHECK(back.compare(ExitInfoImage::kSize, std::string::npos, input, ExitInfoImage::kSize) == 0);
  return 0;
}
