// What the macro codes show of the board's files: MsgInfo.Bbs, the size of
// Users.Bbs and the names in the group files.
#include "kit/services/board_info.h"

#include <string>

#include "kit/core/board_images.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "kit/services/ra_config.h"
#include "platform/host.h"
#include "util/small_records.h"
#include "util/text.h"
#include "util/user_record.h"

namespace {

// MsgInfo.Bbs and Users.Bbs live in the message base directory.
String MsgBasePath(std::string_view name) {
  return AddBackslash(ConfigRa.MsgBaseDir()) + name;
}

}  // namespace

// One of the three words of MsgInfo.Bbs; "0" when the file does not open.
String MessageBaseInfo(int which) {
  host::Files& files = host::CurrentFiles();
  host::FileHandle f;
  if (files.Open(MsgBasePath("MSGINFO.BBS"), host::open_mode::kRead | host::open_mode::kDenyWrite,
                 f) != host::kOk)
    return "0";
  MsgInfoRecord rec;
  std::size_t got = 0;
  int err = files.Read(f, rec.bytes.data(), rec.bytes.size(), got);
  files.Close(f);
  CheckIo(err);
  switch (which) {
    case 0: return NumToStr(rec.TotalMsgs());
    case 1: return NumToStr(rec.LowMsg());
    default: return NumToStr(rec.HighMsg());
  }
}

// Whole user records in Users.Bbs; "0" when it does not open.
String UserCount() {
  host::Files& files = host::CurrentFiles();
  host::FileHandle f;
  if (files.Open(MsgBasePath("USERS.BBS"), host::open_mode::kRead | host::open_mode::kDenyWrite,
                 f) != host::kOk)
    return "0";
  std::int64_t size = 0;
  int err = files.Size(f, size);
  files.Close(f);
  CheckIo(err);
  return String(std::to_string(size / static_cast<std::int64_t>(kUserRecordSize)));
}

// The name of group number `group` (from 1) in FGROUPS.RA or MGROUPS.RA,
// looked for in StartDir, then BbsDir; empty when neither opens or the
// record is not there.
String GroupName(std::string_view file, std::uint16_t group) {
  host::Files& files = host::CurrentFiles();
  host::FileHandle f;
  constexpr std::uint8_t kMode = host::open_mode::kRead | host::open_mode::kDenyWrite;
  if (files.Open(KitDirs.StartDir + file, kMode, f) != host::kOk &&
      files.Open(RaConfig.BbsDir + file, kMode, f) != host::kOk)
    return {};
  auto record = static_cast<std::uint16_t>(group - 1);  // group 0 wraps, as a 16-bit index does
  GroupRecord rec;
  std::size_t got = 0;
  int err = files.Seek(f, static_cast<std::int64_t>(record) * GroupRecord::kSize);
  if (err == host::kOk) err = files.Read(f, rec.bytes.data(), rec.bytes.size(), got);
  files.Close(f);
  if (err != host::kOk || got < GroupRecord::kSize) return {};
  return rec.Name();
}
