// The board's own count of calls.
#include "adapters/board_totals.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "adapters/enigma_users.h"
#include "platform/host.h"
#include "util/byte_image.h"

namespace {

// More than any of the files holds; a larger one is read this far.
constexpr std::size_t kMostBytes = 64 * 1024;

// The directory a path is in, without its separator; "" for a bare name.
std::string DirOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

std::string_view NameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// Up to kMostBytes of a file (a regular one: the host's Open takes no other);
// nothing when it cannot be opened or read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  host::Files& files = host::CurrentFiles();
  host::FileHandle f = host::kNoFile;
  if (files.Open(path, host::open_mode::kRead | host::open_mode::kDenyNone, f) != host::kOk) return std::nullopt;
  std::string bytes(kMostBytes, '\0');
  std::size_t have = 0;
  for (;;) {
    std::size_t got = 0;
    if (files.Read(f, bytes.data() + have, bytes.size() - have, got) != host::kOk) {
      files.Close(f);
      return std::nullopt;
    }
    have += got;
    if (got == 0 || have == bytes.size()) break;
  }
  files.Close(f);
  bytes.resize(have);
  return bytes;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal count, digits only.
std::optional<std::uint32_t> Count(std::string_view s) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
}

// key = value in [section] of an INI file, names in any case.
std::optional<std::uint32_t> IniCount(std::string_view text, std::string_view section, std::string_view key) {
  bool inSection = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with('[')) {
      const std::size_t close = line.find(']');
      inSection = close != std::string_view::npos && SameName(Trimmed(line.substr(1, close - 1)), section);
      continue;
    }
    const std::size_t eq = line.find('=');
    if (inSection && eq != std::string_view::npos && SameName(Trimmed(line.substr(0, eq)), key))
      return Count(Trimmed(line.substr(eq + 1)));
  }
  return std::nullopt;
}

std::optional<std::uint32_t> SynchronetCtrl(const std::string& ctrl) {
  if (std::optional<std::string> ini = ReadSmallFile(ctrl + "/dsts.ini")) return IniCount(*ini, "Total", "Logons");
  // The binary statistics of boards before 3.20: the date, then the logons.
  if (std::optional<std::string> dab = ReadSmallFile(ctrl + "/dsts.dab"); dab && dab->size() >= 8)
    return image::GetU32(reinterpret_cast<const std::uint8_t*>(dab->data()), 4);
  return std::nullopt;
}

std::optional<std::uint32_t> SynchronetCalls(const std::string& base) {
  if (std::optional<std::string> ctrl = host::GetEnv("SBBSCTRL"); ctrl && !ctrl->empty()) {
    std::string dir = *ctrl;
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    if (std::optional<std::uint32_t> n = SynchronetCtrl(dir)) return n;
  }
  // data/user/user.tab (or user.dat); a base kept in data itself.
  std::string data = DirOf(base);
  if (SameName(NameOf(data), "user")) data = DirOf(data);
  const std::string board = DirOf(data);
  return SynchronetCtrl((board.empty() ? std::string(".") : board) + "/ctrl");
}

std::optional<std::uint32_t> MysticCalls(const std::string& base) {
  const std::string data = DirOf(base);
  for (const std::string& dir : {DirOf(data), data}) {
    std::optional<std::string> cfg = ReadSmallFile((dir.empty() ? std::string(".") : dir) + "/mystic.dat");
    // Its version's String[8]: a length of at most 8.
    if (cfg && cfg->size() >= 13 && static_cast<std::uint8_t>((*cfg)[0]) <= 8)
      return image::GetU32(reinterpret_cast<const std::uint8_t*>(cfg->data()), 9);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> EnigmaCalls(const std::string& base) {
  const std::string dir = DirOf(base);
  std::optional<std::int64_t> n = EnigmaLoginCount((dir.empty() ? std::string(".") : dir) + "/system.sqlite3");
  if (!n || *n < 0) return std::nullopt;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(*n, UINT32_MAX));
}

}  // namespace

std::optional<std::uint32_t> BoardTotalCalls(const UserBaseChoice& base) {
  if (!base.format) return std::nullopt;
  const std::string_view kind = base.format->name;
  if (kind == "SYNCHRONET") return SynchronetCalls(base.path);
  if (kind == "MYSTIC") return MysticCalls(base.path);
  if (kind == "ENIGMA") return EnigmaCalls(base.path);
  return std::nullopt;
}
