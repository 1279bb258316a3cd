// Another board's drop file: the board adapter on the input as the file the
// command line names (the first byte chooses its name and the options), then
// the images it filled, which must hold a session the kit can run; the file
// itself is never written.
#include <fstream>
#include <sstream>

#include "adapters/session_adapter.h"
#include "fuzz/fuzz_support.h"
#include "platform/link_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::ResetForInput();
  static constexpr const char* kNames[] = {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF", "SESSION.DAT"};
  const char* name = kNames[data[0] & 3];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::WriteFile(name, input);
  AdapterOptions& o = SessionAdapter.Options;
  o.DropFile = fuzz::ScratchPath(name);
  o.Local = (data[0] & 4) != 0;
  o.Node = (data[0] & 8) ? 5 : 0;
  o.Utf8 = (data[0] & 16) != 0;
  bool taken = false;
  const bool ended = !fuzz::RunGuarded([&] { taken = FindAdapterSession(); });
  std::ifstream in(fuzz::ScratchPath(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  FUZZ_CHECK(ss.str() == input);
  if (ended || !taken) return 0;
  FUZZ_CHECK(!ExitInfo.User().Name().empty());
  FUZZ_CHECK(ExitInfo.TimeLimit() >= 1);
  FUZZ_CHECK(Session.NodeNumber >= 1);
  FUZZ_CHECK(Session.ExitInfoLoaded);
  FUZZ_CHECK(!o.Local || ExitInfo.BaudRate() == 0);
  FUZZ_CHECK(ExitInfo.BaudRate() == 0 || Session.ComPort >= 1);
  FUZZ_CHECK(host::PortSetting(0).has_value());
  return 0;
}
