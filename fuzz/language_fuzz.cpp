// LANGUAGE.RA and the compiled language files: the real readers on the
// input as one of the files (the first byte chooses; the other is a sound
// one), then every text fetched by number. A text never exceeds its
// capacity and a bad file only ever gives the defaults.
#include "fuzz/fuzz_support.h"
#include "kit/services/language.h"

namespace {
// A compiled language file of two texts.
std::string GoodRal() {
  std::string b;
  auto word = [&](std::uint16_t w) { b += static_cast<char>(w & 0xFF); b += static_cast<char>(w >> 8); };
  word(2);
  word(6);
  word(10);
  b += "\x0eYes";
  b += "\x07No";
  return b;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::ResetForInput();
  ResetLanguage();
  const bool ral = (data[0] & 1) != 0;
  std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
  ExitInfo.User().SetLanguageNumber(data[1]);
  if (ral) {
    LanguageRecord rec;
    rec.SetName("Test");
    rec.SetFileName(fuzz::ScratchPath("TEST.RAL"));
    rec.SetTextDir(fuzz::Scratch() + "/");
    std::string records;
    for (int i = 0; i < 3; ++i) records.append(reinterpret_cast<const char*>(rec.bytes.data()), rec.bytes.size());
    fuzz::WriteFile("LANGUAGE.RA", records);
    fuzz::WriteFile("TEST.RAL", input);
  } else {
    fuzz::WriteFile("LANGUAGE.RA", input);
    fuzz::WriteFile("TEST.RAL", GoodRal());
  }
  Language.DefaultRalName = "TEST.RAL";
  fuzz::RunGuarded([] {
    LoadLanguage();
    for (std::uint32_t n = 0; n < 700; ++n) LangText(static_cast<std::uint16_t>(n));
    LangText(0xFFFF);
    CurrentLanguageName();
  });
  CloseLanguage();
  FUZZ_CHECK(Language.File == host::kNoFile);
  return 0;
}
