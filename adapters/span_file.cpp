// User files read by spans.
#include "adapters/span_file.h"

#include <algorithm>
#include <cstring>

#include "adapters/user_fields.h"
#include "kit/core/runtime.h"

bool OpenSpanFile(SpanFile& f, const std::string& path, std::int64_t& size) {
  host::Files& files = host::CurrentFiles();
  f.path = path;
  if (files.Open(path, host::open_mode::kRead | host::open_mode::kDenyNone, f.file) != host::kOk) {
    f.file = host::kNoFile;
    return false;
  }
  size = 0;
  return files.Size(f.file, size) == host::kOk;
}

void WipeRaw(SpanFile& f, std::size_t n) {
  n = std::min(n, f.raw.size());
  if (n > 0) std::memset(f.raw.data(), 0, n);
}

std::size_t ReadSpanBytes(SpanFile& f, std::int64_t pos, std::size_t n, bool fatal, bool* failed) {
  host::Files& files = host::CurrentFiles();
  if (f.raw.size() < n) f.raw.resize(n);
  int err = files.Seek(f.file, pos);
  std::size_t have = 0;
  while (err == host::kOk && have < n) {
    std::size_t got = 0;
    err = files.Read(f.file, f.raw.data() + have, n - have, got);
    if (got == 0) break;
    have += got;
  }
  if (err != host::kOk) {
    WipeRaw(f, have);
    if (fatal) RunError(err);
    if (failed) *failed = true;
    return 0;
  }
  return have;
}

std::string_view RawBytes(const SpanFile& f, std::size_t at, std::size_t n) {
  return {reinterpret_cast<const char*>(f.raw.data()) + at, n};
}

bool IndexRecords(SpanFile& f, std::int64_t size, std::size_t recordSize, SpanListed listed) {
  bool failed = false;
  const std::int64_t records = size / static_cast<std::int64_t>(recordSize);
  const std::int64_t perChunk = static_cast<std::int64_t>(kSpanChunkBytes / recordSize);
  for (std::int64_t r = 0; r < records; r += perChunk) {
    const std::int64_t n = std::min(perChunk, records - r);
    const std::size_t want = static_cast<std::size_t>(n) * recordSize;
    const std::int64_t pos = r * static_cast<std::int64_t>(recordSize);
    const std::size_t have = ReadSpanBytes(f, pos, want, false, &failed);
    for (std::size_t k = 0; (k + 1) * recordSize <= have; ++k)
      if (listed(RawBytes(f, k * recordSize, recordSize)))
        f.spans.push_back({pos + static_cast<std::int64_t>(k * recordSize), static_cast<std::uint32_t>(recordSize)});
    WipeRaw(f, have);
    if (have < want) break;  // the file ended early, or a read failed
  }
  return !failed;
}

namespace {

int FillFromSpans(SpanFile& f, std::int32_t first, int count, std::uint8_t* dest, SpanConvert convert,
                  bool namesOnly) {
  if (first < 0 || count <= 0) return 0;
  const HeldLocalZone zone;
  const auto& spans = f.spans;
  const std::int64_t last =
      std::min<std::int64_t>(static_cast<std::int64_t>(first) + count, static_cast<std::int64_t>(spans.size()));
  int filled = 0;
  for (std::int64_t i = first; i < last;) {
    // One read for the spans that fit in a chunk from span i.
    const std::int64_t from = spans[static_cast<std::size_t>(i)].offset;
    std::int64_t j = i + 1;
    std::int64_t to = from + spans[static_cast<std::size_t>(i)].length;
    while (j < last && spans[static_cast<std::size_t>(j)].offset + spans[static_cast<std::size_t>(j)].length - from <=
                           static_cast<std::int64_t>(kSpanChunkBytes)) {
      to = spans[static_cast<std::size_t>(j)].offset + spans[static_cast<std::size_t>(j)].length;
      ++j;
    }
    const std::size_t have = ReadSpanBytes(f, from, static_cast<std::size_t>(to - from), true);
    bool shrank = false;
    for (; i < j; ++i) {
      const UserSpan& s = spans[static_cast<std::size_t>(i)];
      const std::size_t at = static_cast<std::size_t>(s.offset - from);
      if (at + s.length > have) {
        shrank = true;  // the file is shorter than when it was opened
        break;
      }
      UserView rec(dest + static_cast<std::size_t>(filled) * kUserRecordSize);
      if (namesOnly) SetNames(rec, {}, {});  // a record too short for its names has none
      else std::memset(rec.Data(), 0, kUserRecordSize);
      convert(RawBytes(f, at, s.length), rec);
      ++filled;
    }
    WipeRaw(f, have);
    if (shrank) break;
  }
  return filled;
}

}  // namespace

int ReadSpans(SpanFile& f, std::int32_t first, int count, std::uint8_t* dest, SpanConvert convert) {
  return FillFromSpans(f, first, count, dest, convert, false);
}

int ReadSpanNames(SpanFile& f, std::int32_t first, int count, std::uint8_t* dest, SpanConvert names) {
  return FillFromSpans(f, first, count, dest, names, true);
}

void CloseSpanFile(SpanFile& f) {
  if (f.file != host::kNoFile) host::CurrentFiles().Close(f.file);
  WipeRaw(f, f.raw.size());
  f = SpanFile{};
}
