// The board adapter of start-up: the session found, read into the images,
// and the caller's connection.
#include "adapters/session_adapter.h"

#include <algorithm>

#include "adapters/door32_sys.h"
#include "adapters/door_sys.h"
#include "adapters/dorinfo.h"
#include "kit/core/board_images.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/session_state.h"
#include "kit/services/log.h"
#include "kit/session/door_start.h"
#include "kit/session/drop_files.h"
#include "platform/host.h"
#include "platform/linux_link.h"
#include "util/text.h"

SessionAdapterState SessionAdapter;

void ResetSessionAdapter() { SessionAdapter = SessionAdapterState{}; }

namespace {

constexpr std::int64_t kRaExitInfoSize = ExitInfoImage::kSize;

// The sysop trying the door with -L: a local caller who sees every field.
constexpr std::string_view kLocalCaller = "Sysop";
constexpr std::uint16_t kLocalSecurity = 65535;
constexpr std::uint16_t kLocalMinutes = 60;

// The size of a file that opens for reading, else -1 (a directory, nothing).
std::int64_t FileSize(std::string_view path) {
  host::Files& files = host::CurrentFiles();
  host::FileHandle f = host::kNoFile;
  if (files.Open(path, host::open_mode::kRead | host::open_mode::kDenyNone, f) != host::kOk) return -1;
  std::int64_t size = 0;
  if (files.Size(f, size) != host::kOk) size = -1;
  files.Close(f);
  return size;
}

// The path of an existing file as its name is written on disk (names are
// matched in any case).
std::string OnDisk(std::string_view path) {
  int err = 0;
  std::string p = host::CurrentFiles().HostPath(path, err);
  return err == host::kOk && !p.empty() ? p : std::string(path);
}

// The EXITINFO.BBS a Remote Access board left where CONFIG.RA is looked for:
// the start directory, else the RA directory; empty when there is none.
std::string RaExitInfo() {
  std::string here = PathOrHalt(KitDirs.StartDir, "EXITINFO.BBS").str();
  if (FileSize(here) >= 0) return here;
  if (std::optional<std::string> ra = host::GetEnv("RA"); ra && !Trim(*ra).empty()) {
    std::string there = PathOrHalt(AddDirSeparator(*ra), "EXITINFO.BBS").str();
    if (FileSize(there) >= 0) return there;
  }
  return {};
}

// Synchronet takes telnet out of a socket door's input itself.
bool BoardTakesOutTelnet(const DropSession* s) {
  if (s && s->boardName.view().starts_with("Synchronet")) return true;
  return host::GetEnv("SBBSCTRL").has_value() || host::GetEnv("SBBSNODE").has_value();
}

// The log's tag for the board in place of "RA": its kind, as far as the
// drop file and the environment tell it.
std::string LogTag(const DropSession& s) {
  const std::string_view board = s.boardName.view();
  if (BoardTakesOutTelnet(&s)) return "SBBS";
  if (board.starts_with("Mystic")) return "MYST";
  if (board.find("ENiGMA") != std::string_view::npos) return "ENIG";
  return "BBS";
}

host::LinkSetting Descriptor(int fd, const DropSession* s) {
  host::LinkSetting link;
  link.kind = host::LinkKind::kDescriptor;
  link.fd = fd;
  link.telnet = host::DescriptorIsSocket(fd) && !BoardTakesOutTelnet(s);
  return link;
}

DropSession LocalSysop() {
  DropSession s;
  s.name = kLocalCaller;
  s.handle = kLocalCaller;
  s.security = kLocalSecurity;
  s.minutesLeft = kLocalMinutes;
  s.ansi = true;
  s.comPort = 0;
  return s;
}

DropSession ReadSession(const std::string& path, DropFileKind kind) {
  DropFileText text = ReadDropFile(path);
  if (kind == DropFileKind::kUnknown) kind = DropFileKindFromContent(text);
  DropSession s;
  switch (kind) {
    case DropFileKind::kDoor32Sys: ParseDoor32Sys(text, s); break;
    case DropFileKind::kDoorSys: ParseDoorSys(text, s); break;
    case DropFileKind::kDorInfo: ParseDorInfo(text, s); break;
    default:
      DropFileFailure(path + " is no drop file this door reads: DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or EXITINFO.BBS.");
  }
  return s;
}

// The command line's link for a Remote Access session, whose port the
// board's files name.
bool RaSession() {
  host::SetDefaultPortSetting(CallerLink(nullptr, SessionAdapter.Options));
  return false;
}

// The TCP connection a --connect target names.
std::optional<host::LinkSetting> ConnectSetting(std::string_view target) {
  return host::ParseLinkSetting("tcp:" + std::string(target));
}

}  // namespace

bool ConnectTargetValid(std::string_view target) { return ConnectSetting(target).has_value(); }

void InstallSessionAdapter() {
  DoorStartInfo.FindAdapterSession = FindAdapterSession;
  DoorStartInfo.SessionSearchNote = "No door32.sys, door.sys or dorinfo1.def there either (-D names a drop file).";
}

std::string FindStartDropFile(int node) { return FindDropFileIn(KitDirs.StartDir.view(), node); }

std::string FindDropFileIn(std::string_view dir, int node) {
  std::vector<std::string> names = {"door32.sys", "door.sys", "dorinfo1.def"};
  if (node > 1 && node <= 255) {
    names.push_back(DorInfoHexName(static_cast<std::uint8_t>(node)));
    names.push_back(DorInfoLetterName(static_cast<std::uint8_t>(node)));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    std::string path = PathOrHalt(dir, names[i]).str();
    if (FileSize(path) < 0) continue;
    path = OnDisk(path);
    // Matched in any case, node 11's DORINFOa.DEF may be node 10's DORINFOA.DEF.
    if (i >= 3 && DorInfoNode(path) != node) continue;
    return path;
  }
  return {};
}

host::LinkSetting CallerLink(const DropSession* s, const AdapterOptions& o) {
  host::LinkSetting link;  // standard input and output
  if (!o.Connect.empty()) {
    std::optional<host::LinkSetting> tcp = ConnectSetting(o.Connect);
    if (!tcp) DropFileFailure("--connect " + o.Connect + ": give HOST:PORT, or PORT on this machine.");
    link = *tcp;
  } else if (o.SocketFd >= 0) {
    if (!host::DescriptorIsOpen(o.SocketFd)) {
      const std::string fd = std::to_string(o.SocketFd);
      DropFileFailure("-H " + fd + ": descriptor " + fd + " is not open.");
    }
    link = Descriptor(o.SocketFd, s);
  } else if (s && s->kind == DropFileKind::kDoor32Sys && s->commType == 2 && s->commHandle > 0) {
    // Only a real socket is taken: some boards write 0 (their standard
    // input) or a handle of another system there.
    if (host::DescriptorIsSocket(s->commHandle))
      link = Descriptor(s->commHandle, s);
    else
      WriteLog("DOOR32.SYS names handle " + std::to_string(s->commHandle) +
               ", which is no open socket: the caller is on standard input and output.");
  }
  if (o.Utf8) link.charset = host::WireCharset::kUtf8;
  return link;
}

void FillSessionImages(const DropSession& s) {
  const bool local = s.baud == 0;
  ExitInfo = ExitInfoImage{};
  ExitInfo.SetBaudRate(static_cast<std::uint16_t>(std::min<std::uint32_t>(s.baud, 65535)));
  ExitInfo.SetTimeLimit(std::max<std::uint16_t>(s.minutesLeft, 1));
  if (s.userNumber >= 1 && s.userNumber <= 32768)
    ExitInfo.SetUserRecordNumber(static_cast<std::int16_t>(s.userNumber - 1));
  ExitInfo.SetRip(s.rip);
  UserView u = ExitInfo.User();
  u.SetName(s.name);
  u.SetHandle(s.handle);
  u.SetLocation(s.location);
  u.SetVoicePhone(s.voicePhone);
  u.SetDataPhone(s.dataPhone);
  u.SetComment(s.comment);
  u.SetSecurity(s.security);
  u.SetTimesCalled(s.timesCalled);
  u.SetUploads(s.uploads);
  u.SetDownloads(s.downloads);
  u.SetUploadsK(s.uploadsK);
  u.SetDownloadsK(s.downloadsK);
  u.SetMsgsPosted(s.msgsPosted);
  u.SetScreenLength(s.screenRows);
  u.SetBirthDate(s.birthDate);
  u.SetLastCallDate(s.lastCallDate);
  u.SetLastCallTime(s.lastCallTime);
  u.SetAttribute1(s.ansi ? 0x08 : 0);
  u.SetAttribute2(s.avatar ? 0x02 : 0);
  Session.NodeNumber = s.node == 0 ? 1 : s.node;
  Session.ComPort = local ? 0 : (s.comPort == 0 ? 1 : s.comPort);
  Session.ExitInfoLoaded = true;
  DropFiles.ConnectSpeed = s.baud;
  DropFiles.BoardName = s.boardName;
  DropFiles.SysopName = s.sysopName;
}

bool FindAdapterSession() {
  const AdapterOptions& o = SessionAdapter.Options;
  if (!o.LogPath.empty()) KitLog.Path = o.LogPath;
  std::string path;
  DropFileKind kind = DropFileKind::kUnknown;
  if (!o.DropFile.empty()) {
    path = FullPath(o.DropFile).str();
    // A directory (a board's node or temporary directory): its drop file,
    // found as in the start directory.
    if (FileSize(path) < 0 && host::CurrentFiles().Exists(path, 0x10)) {
      const std::string dir = path;
      path = FindDropFileIn(AddDirSeparator(dir).view(), o.Node);
      if (path.empty()) DropFileFailure("No door32.sys, door.sys or dorinfo1.def in " + dir + " (named by -D).");
    }
    if (FileSize(path) < 0) DropFileFailure("Drop file " + path + " not found.");
    path = OnDisk(path);
    kind = DropFileKindFromName(path);
    if (kind == DropFileKind::kExitInfo) {
      if (o.Local) DropFileFailure("-L: " + path + " belongs to a Remote Access session, which is not made local.");
      if (!FindBbsFile("Config.RA", "RA") || FileSize(path) < kRaExitInfoSize)
        DropFileFailure(path + " is no Remote Access 2.x EXITINFO.BBS: that needs CONFIG.RA and " +
                        std::to_string(kRaExitInfoSize) + " bytes.");
      DoorStartInfo.RaExitInfoPath = path;
      return RaSession();
    }
  } else if (!o.Local) {
    // A Remote Access board as ever; without CONFIG.RA an EXITINFO.BBS is
    // another board's (in another layout) and is not read. One shorter than
    // Remote Access 2.x's beside a DOOR32.SYS or DOOR.SYS is that board's
    // too (DORINFO1.DEF says nothing: Remote Access writes one itself).
    path = FindStartDropFile(o.Node);
    const std::string ra = RaExitInfo();
    const bool raBoard = FindBbsFile("Config.RA", "RA");
    const bool dorInfoOnly = path.empty() || DropFileKindFromName(path) == DropFileKind::kDorInfo;
    if (!ra.empty() && raBoard && (dorInfoOnly || FileSize(ra) >= kRaExitInfoSize)) return RaSession();
    // A Remote Access board whose EXITINFO.BBS is missing beside its own
    // DORINFO1.DEF is still that board: its start-up says what is missing.
    if (raBoard && dorInfoOnly) return RaSession();
    if (path.empty()) return RaSession();  // the Remote Access start-up says what is missing
  }

  DropSession s = path.empty() ? LocalSysop() : ReadSession(path, kind);
  if (s.kind == DropFileKind::kDorInfo) {
    if (o.Node > 0) s.node = static_cast<std::uint8_t>(o.Node);  // the name's node is a guess
  } else if (s.node == 0) {
    s.node = static_cast<std::uint8_t>(o.Node);
  }
  if (o.Local) {
    s.baud = 0;
    s.comPort = 0;
  }
  FillSessionImages(s);
  SessionAdapter.Session = s;
  KitLog.BoardTag = LogTag(s);
  if (s.baud != 0) host::SetDefaultPortSetting(CallerLink(&s, o));
  return true;
}
