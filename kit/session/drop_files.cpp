// The drop files: EXITINFO.BBS read and written back in place, the port from
// DORINFO1.DEF, and the caller's record in UserOn.BBS.
#include "kit/session/drop_files.h"

#include <iostream>
#include <string>

#include "kit/core/date_time.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/services/ra_config.h"
#include "kit/session/start_failure.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "platform/host.h"
#include "util/text.h"

DropFilesState DropFiles;

void ResetDropFiles() {
  ExitInfo = ExitInfoImage{};
  DropFiles = DropFilesState{};
}

namespace {

namespace om = host::open_mode;

// Closes f after an I/O error and raises the error as a run-time error at
// the call site.
[[noreturn]] __attribute__((noinline)) void FailIo(host::FileHandle f, int err) {
  host::CurrentFiles().Close(f);
  RunErrorAt(err, __builtin_return_address(0));
}

// Reads one text line of at most 80 characters; the rest of a longer line is
// skipped. False at end of file.
bool ReadLine(host::FileHandle f, std::string& buf, std::size_t& pos, PString<80>& line) {
  line.clear();
  auto& files = host::CurrentFiles();
  bool any = false;
  for (;;) {
    if (pos == buf.size()) {
      char chunk[256];
      std::size_t got = 0;
      if (int err = files.Read(f, chunk, sizeof chunk, got)) FailIo(f, err);
      if (got == 0) return any;
      buf.assign(chunk, got);
      pos = 0;
    }
    char c = buf[pos++];
    any = true;
    if (c == '\n') return true;
    if (c == '\x1a') { pos = buf.size(); return true; }  // DOS end of file
    if (c != '\r') line.push_back(c);
  }
}

String UserOnPath() { return PathOrHalt(RaConfig.BbsDir, "UserOn.BBS"); }

}  // namespace

void ReadExitInfo() {
  // A session from another board's drop file has no EXITINFO.BBS: the image
  // stays as the adapter made it, also after a program run.
  if (Session.AdapterSession) return;
  auto& files = host::CurrentFiles();
  host::FileHandle f;
  if (int err = files.Open(KitDirs.ExitInfoPath, om::kRead | om::kDenyWrite, f); err != host::kOk) {
    ShowStartFailure("\xfe Error opening EXITINFO.BBS! (READ)",
                     "   " + std::string(KitDirs.ExitInfoPath.view()) + ": " + DosErrorName(err) +
                         ". The board writes it before it starts the door.");
    Halt(0);
  }
  std::size_t got = 0;
  if (int err = files.Read(f, ExitInfo.bytes.data(), ExitInfo.bytes.size(), got)) FailIo(f, err);
  CheckIo(files.Close(f));
  if (ExitInfo.TimeLimit() == 0) ExitInfo.SetTimeLimit(1);
  Terminal.AnsiMode = (ExitInfo.User().Attribute1() & 0x08) != 0;
  Terminal.AvatarMode = (ExitInfo.User().Attribute2() & 0x02) != 0;
  Session.ExitInfoLoaded = true;
}

void WriteExitInfo() {
  // Nothing goes back into another board's files: it does not read them.
  if (Session.AdapterSession) return;
  if (!Session.ExitInfoLoaded) Halt(0);
  auto& files = host::CurrentFiles();
  host::FileHandle f;
  if (files.Open(KitDirs.ExitInfoPath, om::kReadWrite | om::kDenyAll, f) != host::kOk) {
    std::cout << "Error while opening: " << KitDirs.ExitInfoPath << " (Write)\r\n"
              << "Please check this out and run again.\r\n"
              << "\x07\x07\x07" << std::flush;
    // Through the text device a bell sounds only at the caller's (^G), whose
    // link the exit path has released by now; the request is the sysop's.
    if (DoorDeviceInstalled()) WriteLocalOutput("\x07\x07\x07");
    Halt(0);
  }
  ExitInfo.SetWriteTime(TimeString());
  // One write of the whole image over the start of the file, then to disk:
  // the board never finds half a record, and bytes past 2363 stay its own.
  // A write that fails part of the way (the disk full, a disk error) puts
  // back the bytes it overwrote, so the board finds the file as it was.
  ExitInfoImage old;
  std::size_t oldSize = 0;
  if (int err = files.Seek(f, 0)) FailIo(f, err);
  if (int err = files.Read(f, old.bytes.data(), old.bytes.size(), oldSize)) FailIo(f, err);
  if (int err = files.Seek(f, 0)) FailIo(f, err);
  if (int err = files.Write(f, ExitInfo.bytes.data(), ExitInfo.bytes.size())) {
    if (files.Seek(f, 0) == host::kOk) files.Write(f, old.bytes.data(), oldSize);
    FailIo(f, err);
  }
  if (int err = files.Sync(f)) FailIo(f, err);
  CheckIo(files.Close(f));
}

void ReadDorInfo() {
  auto& files = host::CurrentFiles();
  String dir = ConfigRa.MultiNode() != 0 ? KitDirs.StartDir : RaConfig.BbsDir;
  host::FileHandle f;
  if (files.Open(PathOrHalt(dir, "DorInfo1.Def"), om::kRead, f) == host::kOk) {
    std::string buf;
    std::size_t pos = 0;
    PString<80> line;
    for (int i = 0; i < 4; ++i) ReadLine(f, buf, pos, line);
    CheckIo(files.Close(f));
    // The fourth line reads COMn. A line without a port digit there (short,
    // empty, damaged) names no port: ComPort stays 0 and start-up takes COM1,
    // rather than a port number made of whatever byte stands there.
    const char digit = line[3];
    if (digit >= '1' && digit <= '9') Session.ComPort = static_cast<std::uint8_t>(digit - '0');
    DropFiles.DorInfoRead = true;
  }

  if (files.Open(UserOnPath(), om::kRead | om::kDenyNone, f) != host::kOk) return;
  const PString<35> caller = ExitInfo.User().Name();
  std::int32_t recNo = 0;
  for (;; ++recNo) {
    UserOnRecord rec;
    std::size_t got = 0;
    if (int err = files.Read(f, rec.bytes.data(), rec.bytes.size(), got)) FailIo(f, err);
    // A short last record is one another node is writing at this moment.
    if (got < rec.bytes.size()) break;
    if (rec.Name() == caller) {
      Session.NodeNumber = rec.Line();
      Session.NodeKnown = true;
      DropFiles.UserOnFound = true;
      DropFiles.UserOnRecNo = recNo;
      DropFiles.UserOn = rec;
    }
  }
  CheckIo(files.Close(f));
}

void UpdateUserOn() {
  // Without a record of its own the kit has nothing to rewrite: any other
  // record belongs to another line.
  if (!DropFiles.UserOnFound) return;
  auto& files = host::CurrentFiles();
  host::FileHandle f;
  if (files.Open(UserOnPath(), om::kReadWrite | om::kDenyNone, f) != host::kOk) return;
  const std::int64_t at = static_cast<std::int64_t>(DropFiles.UserOnRecNo) * UserOnRecord::kSize;
  // The slot is read again: the board may have changed the record since
  // start-up, or given the slot to another caller, whose record stays as is.
  UserOnRecord rec;
  std::size_t got = 0;
  if (int err = files.Seek(f, at)) FailIo(f, err);
  if (int err = files.Read(f, rec.bytes.data(), rec.bytes.size(), got)) FailIo(f, err);
  if (got == rec.bytes.size() && rec.Name() == DropFiles.UserOn.Name()) {
    auto user = ExitInfo.User();
    rec.SetName(user.Name());
    rec.SetHandle(user.Handle());
    rec.SetCity(user.Location());
    if (int err = files.Seek(f, at)) FailIo(f, err);
    if (int err = files.Write(f, rec.bytes.data(), rec.bytes.size())) FailIo(f, err);
    DropFiles.UserOn = rec;
  }
  CheckIo(files.Close(f));
}
