// The caller's key bytes through the decoder: straight into DecodeRemoteByte,
// or through the polls of DoorKeyPressed and DoorReadKey with the sysop's
// keys mixed in. The queues stay within their capacity and the screen
// cursor stays on the screen, whatever the bytes.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::ResetForInput();
  fuzz::Host& h = fuzz::Fakes();
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // Bit 1: every other byte is the sysop's instead of the caller's.
  std::string remote, local;
  for (std::size_t i = 0; i < rest.size(); ++i) ((flags & 2) && (i & 1) ? local : remote) += rest[i];
  h.link.Feed(remote);
  // The keyboard gives an extended key's two bytes together: a lone NUL at
  // the end is no key a keyboard can give.
  for (std::size_t i = 0; i < local.size(); ++i) {
    if (local[i] == '\0' && i + 1 == local.size()) break;
    h.keyboard.keys.push_back(static_cast<std::uint8_t>(local[i]));
    if (local[i] == '\0') h.keyboard.keys.push_back(static_cast<std::uint8_t>(local[++i]));
  }
  Session.LocalMode = false;
  SetPort(0);
  ExitInfo.SetStatusPage((flags & 4) ? 1 : 10);
  Terminal.AnsiMode = (flags & 8) != 0;
  Terminal.AvatarMode = (flags & 16) != 0;

  fuzz::RunGuarded([&] {
    std::size_t rounds = 4 * size + 16;
    if (flags & 1) {
      while (!h.link.incoming.empty() && rounds-- > 0) {
        DecodeRemoteByte(ReceiveChar());
        FUZZ_CHECK(KeyInput.RemoteKeyQueue.size() <= KeyInput.RemoteKeyQueue.capacity());
        KeyInput.RemoteKeyQueue.clear();
      }
    } else {
      while ((!h.link.incoming.empty() || !h.keyboard.keys.empty() || DoorKeyPressed()) && rounds-- > 0) {
        if (DoorKeyPressed()) DoorReadKey();
        fuzz::CheckCursor();
      }
    }
  });
  fuzz::CheckCursor();
  return 0;
}
