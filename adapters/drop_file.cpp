// Drop files of other boards: lines, fields, dates and the start-up message.
#include "adapters/drop_file.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "kit/core/runtime.h"
#include "kit/session/start_failure.h"
#include "platform/host.h"
#include "util/number_parse.h"
#include "util/text.h"

namespace {

// Reads drop files into numbered lines, tells their kind by name or content, and gives the format
// readers checked access to single lines. ReadDropFile bounds, splits and checks a file; the
// readers then use CheckLineCount and the field functions on the resulting DropFileText. A bad
// field goes through FieldFailure to DropFileFailure, which shows the message and halts, so the
// readers have no error results to pass on. The date and time functions differ: they return an
// empty string for text they cannot use.
std::string BaseName(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The unsigned copy matters where char is signed: CP437 characters from 0x80 up would compare as
// negative and be taken for control characters.
bool IsControl(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b < 0x20 && c != '\t') || b == 0x7F;
}

std::string LineName(const DropFileText& text, std::size_t n) {
  return text.path + ", line " + std::to_string(n);
}

// Decimal digits, with a leading '-' when negative values are allowed.
std::optional<std::int64_t> ParseNumber(std::string_view s, std::int64_t lo, std::int64_t hi) {
  bool negative = !s.empty() && s.front() == '-' && lo < 0;
  if (negative) s.remove_prefix(1);
  // A negative number is parsed by its size, with -lo as the limit: for -1 to 0, "-1" is read as 1
  // within 0 to 1 and gets its sign back below.
  std::optional<std::int64_t> v = ParseDecimal<std::int64_t>(s, 0, negative ? -lo : hi);
  if (!v) return std::nullopt;
  std::int64_t r = negative ? -*v : *v;
  if (r < lo || r > hi) return std::nullopt;
  return r;
}

std::string TwoDigits(int v) {
  // Pads and cuts to the last two digits: 7 gives "07", 123 gives "23".
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

bool ValidDate(int month, int day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }

}  // namespace

std::string_view DropFileKindName(DropFileKind kind) {
  switch (kind) {
    case DropFileKind::kDoor32Sys: return "DOOR32.SYS";
    case DropFileKind::kDoorSys: return "DOOR.SYS";
    case DropFileKind::kDorInfo: return "DORINFO";
    case DropFileKind::kExitInfo: return "EXITINFO.BBS";
    case DropFileKind::kUnknown: break;
  }
  return "drop file";
}

DropFileKind DropFileKindFromName(std::string_view path) {
  const std::string name(UpperStr(BaseName(path)).view());
  if (name == "DOOR32.SYS") return DropFileKind::kDoor32Sys;
  if (name == "DOOR.SYS") return DropFileKind::kDoorSys;
  if (name == "EXITINFO.BBS") return DropFileKind::kExitInfo;
  // DORINFO1.DEF, DORINFOA.DEF, DORINFOa.DEF, DORINFO1F.DEF: the node.
  if (name.size() >= 12 && name.size() <= 13 && name.starts_with("DORINFO") && name.ends_with(".DEF")) {
    // Accepts more than DorInfoNode can read: DORINFOZ.DEF is a DORINFO by name, yet its node
    // comes out as 0.
    for (std::size_t i = 7; i < name.size() - 4; ++i)
      if (!std::isalnum(static_cast<unsigned char>(name[i]))) return DropFileKind::kUnknown;
    return DropFileKind::kDorInfo;
  }
  return DropFileKind::kUnknown;
}

void WipedBytes::WipeRange(std::size_t at, std::size_t n) {
  if (data_ && at < size_) explicit_bzero(data_.get() + at, std::min(n, size_ - at));
}

std::vector<std::string_view> SplitDropFileLines(std::string_view bytes) {
  if (std::size_t eof = bytes.find('\x1a'); eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    lines.emplace_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

DropFileText ReadDropFile(std::string_view path) {
  DropFileText text;
  text.path = std::string(path);
  host::Files& files = host::CurrentFiles();
  host::FileHandle f = host::kNoFile;
  if (files.Open(path, host::open_mode::kRead | host::open_mode::kDenyNone, f) != host::kOk)
    DropFileFailure("Error opening " + text.path + "!");
  // One byte more than a drop file may have tells a larger file. The bytes
  // are read straight into the text's own storage and never copied.
  text.bytes = WipedBytes(kDropFileMaxBytes + 1);
  WipedBytes& bytes = text.bytes;
  std::size_t have = 0;
  for (;;) {
    std::size_t got = 0;
    int err = files.Read(f, bytes.data() + have, bytes.size() - have, got);
    if (err != host::kOk) {
      files.Close(f);
      RunError(err);
    }
    have += got;
    if (got == 0 || have == bytes.size()) break;
  }
  CheckIo(files.Close(f));
  if (have > kDropFileMaxBytes)
    DropFileFailure(text.path + " is larger than " + std::to_string(kDropFileMaxBytes / 1024) +
                    " KB: no drop file.");
  text.lines = SplitDropFileLines(std::string_view(bytes.data(), have));
  // Checked before any line is read as a field, so that binary junk is told
  // as such (and a bad password line named, never shown).
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const std::string_view line = text.lines[i];
    if (line.size() > kDropFileMaxLine)
      FieldFailure(text, i + 1, "longer than " + std::to_string(kDropFileMaxLine) + " characters.");
    if (std::any_of(line.begin(), line.end(), IsControl)) FieldFailure(text, i + 1, "holds control characters.");
  }
  return text;
}

DropFileKind DropFileKindFromContent(const DropFileText& text) {
  // Gives an empty string past the end, so the tests below can ask for a line without checking the
  // count.
  auto line = [&](std::size_t n) -> std::string {
    return n <= text.lines.size() ? std::string(Trim(text.lines[n - 1]).view()) : std::string();
  };
  auto isComPort = [](std::string_view s, bool colon) {
    if (s.size() < 4 || UpperStr(s.substr(0, 3)) != "COM") return false;
    s.remove_prefix(3);
    if (colon) {
      if (s.empty() || s.back() != ':') return false;
      s.remove_suffix(1);
    }
    return ParseDecimal(s, 0, 255).has_value();
  };
  // The tests run from the most telling mark to the weakest: a first line such as "COM1:" decides
  // alone, while two plain numbers need the line count to back them.
  if (isComPort(line(1), true)) return DropFileKind::kDoorSys;
  if (text.lines.size() >= 12 && isComPort(line(4), false)) return DropFileKind::kDorInfo;
  // Blank lines at the end are counted here, so the limit of 12 admits eleven lines with one blank
  // line after them.
  if (text.lines.size() >= 11 && text.lines.size() <= 12 && ParseDecimal(line(1), 0, 2) &&
      ParseNumber(line(2), -1, 0x7FFFFFFF))
    return DropFileKind::kDoor32Sys;
  return DropFileKind::kUnknown;
}

void ForgetLine(DropFileText& text, std::size_t n) {
  if (n == 0 || n > text.lines.size()) return;
  std::string_view& s = text.lines[n - 1];
  const char* base = text.bytes.data();
  if (base && s.data() >= base && s.data() < base + text.bytes.size())
    text.bytes.WipeRange(static_cast<std::size_t>(s.data() - base), s.size());
  s = {};
}

void DropFileFailure(std::string_view message) {
  // Seen where every start-up failure is: the local screen, standard error
  // when nothing shows that, and the log.
  ShowStartFailure(" \xfe " + std::string(message), {});
  Halt(0);
}

void CheckLineCount(const DropFileText& text, std::size_t least, std::size_t most,
                    std::string_view kindName) {
  std::size_t n = text.lines.size();
  while (n > 0 && Trim(text.lines[n - 1]).empty()) --n;  // blank lines at the end
  if (n == 0) DropFileFailure(text.path + " is empty.");
  const std::string lines = std::to_string(least) + (least == most ? "" : " to " + std::to_string(most));
  // The lower limit counts blank lines and the upper one does not, as the last fields may be
  // empty. With 11 wanted, ten filled lines and a blank one pass, and so do eleven with three
  // blank ones after them.
  if (text.lines.size() < least)
    FieldFailure(text, text.lines.size() + 1, "missing: a " + std::string(kindName) + " has " + lines + " lines.");
  if (n > most)
    FieldFailure(text, most + 1, "one line too many: a " + std::string(kindName) + " has " + lines + " lines.");
}

void FieldFailure(const DropFileText& text, std::size_t n, std::string_view what) {
  DropFileFailure(LineName(text, n) + ": " + std::string(what));
}

String FieldText(const DropFileText& text, std::size_t n) {
  if (n == 0 || n > text.lines.size()) return String();
  const std::string_view s = text.lines[n - 1];
  for (char c : s)
    if (IsControl(c)) FieldFailure(text, n, "holds control characters.");
  return Trim(s);
}

std::int64_t FieldNumber(const DropFileText& text, std::size_t n, std::int64_t lo, std::int64_t hi,
                         std::string_view what) {
  std::optional<std::int64_t> v = ParseNumber(FieldText(text, n).view(), lo, hi);
  if (!v)
    FieldFailure(text, n, std::string(what) + " must be a number from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + ".");
  // FieldFailure does not return, so v holds a value here.
  return *v;
}

std::optional<std::int64_t> OptionalNumber(const DropFileText& text, std::size_t n, std::int64_t lo,
                                           std::int64_t hi, std::string_view what) {
  if (FieldText(text, n).empty()) return std::nullopt;
  return FieldNumber(text, n, lo, hi, what);
}

std::uint8_t FieldComPort(const DropFileText& text, std::size_t n, bool colon) {
  String s = FieldText(text, n);
  std::string_view v = s.view();
  bool ok = v.size() >= 4 && UpperStr(v.substr(0, 3)) == "COM";
  if (ok) v.remove_prefix(3);
  if (ok && colon) {
    // "COM2:" is cut to "2:" and then to "2". Without colon the ":" stays in the text and the port
    // is refused.
    ok = !v.empty() && v.back() == ':';
    if (ok) v.remove_suffix(1);
  }
  std::optional<int> port = ok ? ParseDecimal(v, 0, 255) : std::nullopt;
  if (!port) FieldFailure(text, n, colon ? "the port must read COMn: (COM0: local)." : "the port must read COMn (COM0 local).");
  return static_cast<std::uint8_t>(*port);
}

PString<8> DropFileDate(std::string_view text) {
  // MM?DD?YY or MM?DD?YYYY with "/" or "-" between.
  if ((text.size() != 8 && text.size() != 10) || (text[2] != '/' && text[2] != '-') || text[5] != text[2])
    return {};
  std::optional<int> month = ParseDecimal(text.substr(0, 2), 0, 99);
  std::optional<int> day = ParseDecimal(text.substr(3, 2), 0, 99);
  // Takes the two or four characters after the second separator; only the last two digits are
  // kept, so 07/04/1998 becomes 07-04-98.
  std::optional<int> year = ParseDecimal(text.substr(6), 0, 9999);
  if (!month || !day || !year || !ValidDate(*month, *day)) return {};
  return PString<8>(TwoDigits(*month) + "-" + TwoDigits(*day) + "-" + TwoDigits(*year % 100));
}

PString<8> JulianDayDate(std::int64_t jd) {
  // The Julian day number of 1900-01-01 and of 2099-12-31.
  if (jd < 2415021 || jd > 2488069) return {};
  // The Gregorian calendar date of a Julian day (Fliegel and Van Flandern).
  std::int64_t l = jd + 68569;
  // The divisions must drop their remainders and the steps keep their order, as l is reused. For
  // 2451545, l starts at 2520114; n is 68 and l 36465, then i is 99 and l 337, and j is 11, which
  // gives day 1.
  const std::int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const std::int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const std::int64_t j = 80 * l / 2447;
  const int day = static_cast<int>(l - 2447 * j / 80);
  // j counts months from March as 1, so l is 1 just for January (11) and February (12) and moves
  // them into the next year. In the example the month is 11 + 2 - 12 = 1 and the year 1900 + 99 +
  // 1 = 2000.
  l = j / 11;
  const int month = static_cast<int>(j + 2 - 12 * l);
  const int year = static_cast<int>(100 * (n - 49) + i + l);
  return PString<8>(TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year % 100));
}

PString<5> DropFileTime(std::string_view text) {
  // The width is fixed, so "9:05" and a time with seconds both give an empty result.
  if (text.size() != 5 || text[2] != ':') return {};
  std::optional<int> h = ParseDecimal(text.substr(0, 2), 0, 23);
  std::optional<int> m = ParseDecimal(text.substr(3, 2), 0, 59);
  if (!h || !m) return {};
  return PString<5>(text);
}
