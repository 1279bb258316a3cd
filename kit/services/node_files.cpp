// Node status files: UserDoes.<node> and PageStat.RA.
#include "kit/services/node_files.h"

#include <string>

#include "kit/core/date_time.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/services/ra_config.h"
#include "platform/host.h"
#include "util/text.h"

namespace {

constexpr std::size_t kUserDoesMax = 70;

String NodeFileDir() {
  const PString<60> dir = ConfigRa.NodeFileDir();
  if (!dir.empty()) return AddBackslash(dir);
  return RaConfig.BbsDir;
}

String UserDoesPath() { return NodeFileDir() + "UserDoes." + NumToStr(Session.NodeNumber); }

// In a multi-node set-up the file belongs to the node only once start-up has
// found the caller's UserOn.BBS record; without it the node is a guess, and
// another node's file must not be written or erased.
bool NodeUnknown() { return ConfigRa.MultiNode() != 0 && !Session.NodeKnown; }

}  // namespace

void SetUserDoes(std::string_view text) {
  if (Session.AdapterSession || ConfigRa.MultiNode() == 0 || NodeUnknown()) return;
  std::string line(text.substr(0, kUserDoesMax));
  line += "\r\n";
  host::FileHandle f;
  // The file is the session's own: a link planted in its place is not followed.
  if (host::CurrentFiles().Create(UserDoesPath(), f, host::FileOwner::kSession) != host::kOk) return;
  host::CurrentFiles().Write(f, line.data(), line.size());  // errors are ignored
  host::CurrentFiles().Close(f);
}

void ClearUserDoes() {
  // Another board's node directory holds no UserDoes file of ours.
  if (Session.AdapterSession || NodeUnknown()) return;
  // A missing file is no error; anything but a regular file is left alone.
  host::CurrentFiles().Erase(UserDoesPath(), host::FileOwner::kSession);
}

std::uint8_t ReadPageStat() {
  host::FileHandle f;
  if (host::CurrentFiles().Open(RaConfig.BbsDir + "PageStat.RA", host::open_mode::kRead, f) !=
      host::kOk)
    return 1;
  // The first line, up to 255 characters.
  String line;
  char buf[64];
  bool done = false;
  while (!done) {
    std::size_t got = 0;
    int err = host::CurrentFiles().Read(f, buf, sizeof buf, got);
    if (err != host::kOk) {
      host::CurrentFiles().Close(f);
      CheckIo(err);
    }
    if (got == 0) break;
    for (std::size_t i = 0; i < got && !done; ++i) {
      if (buf[i] == '\r' || buf[i] == '\n' || buf[i] == '\x1a') done = true;
      else if (line.size() < line.capacity()) line.push_back(buf[i]);
      else done = true;
    }
  }
  CheckIo(host::CurrentFiles().Close(f));
  auto status = static_cast<std::uint8_t>(StrToLong(line));
  // A value the board does not define follows the paging hours.
  if (status < 1 || status > 3) status = 1;
  return status;
}

bool SysopAvailable() {
  // Another board keeps its paging status to itself.
  if (Session.AdapterSession) return false;
  const host::LocalTime now = host::CurrentClock().Now();
  const std::uint8_t status = ReadPageStat();
  if (status == 2) return false;
  if (status == 3) return true;
  const PString<5> s = ConfigRa.PagingStart(now.dayOfWeek);
  const PString<5> e = ConfigRa.PagingEnd(now.dayOfWeek);
  const String n = TimeString();
  const std::string_view S = s.view(), E = e.view(), N = n.view();
  if (S < E) return S < N && N < E;
  return N > S || N < E;
}
