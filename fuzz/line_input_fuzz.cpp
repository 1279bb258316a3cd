// Line input: the caller's bytes (and, with bit 0 of the first byte, the
// sysop's) edited into a field; the text never exceeds the field and the
// cursor stays on the screen.
#include "fuzz/fuzz_support.h"
#include "kit/services/line_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  fuzz::ResetForInput();
  fuzz::Host& h = fuzz::Fakes();
  const std::uint8_t flags = data[0];
  const std::uint8_t maxLen = data[1];
  std::string_view keys(reinterpret_cast<const char*>(data + 3), size - 3);
  h.link.Feed(keys);
  Session.LocalMode = false;
  SetPort(0);
  Terminal.AnsiMode = (flags & 2) != 0;
  Terminal.AvatarMode = (flags & 4) != 0;
  console::GotoXY(1 + (data[2] % 80), 1 + (data[2] / 80) % 25);
  InstallDoorDevice();
  std::bitset<256> allowed, terminators;
  for (int c = 32; c < 256; ++c) allowed.set(c);
  if (flags & 8) allowed.reset();
  terminators.set(13);
  if (flags & 16) for (int c = 0; c <= 6; ++c) terminators.set(c);
  String text = (flags & 32) ? String("preset text") : String();
  fuzz::RunGuarded([&] {
    for (int round = 0; round < 8 && !h.link.incoming.empty(); ++round) {
      InputLine(text, maxLen, allowed, terminators, (flags & 64) ? '.' : ' ');
      FUZZ_CHECK(text.size() <= maxLen);
      fuzz::CheckCursor();
    }
  });
  fuzz::CheckCursor();
  RestoreLocalOutput();
  return 0;
}
