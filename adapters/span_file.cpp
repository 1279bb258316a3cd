// User files read by spans.
#include "adapters/span_file.h"

#include <algorithm>
#include <cstring>

#include "kit/core/runtime.h"

// Finds users through a format's own SpanNext in a mapping of the file, and reads their whole
// records through the file handle. Paging goes by the index: IndexUpTo extends the spans, and
// ReadSpans turns a run of them into block reads and conversions. A search goes round the index:
// WalkSpans moves a UserWalk over a refreshed mapping, and ReadWalkedSpan fetches the span it left
// there. Both share the raw buffer, which is wiped after use, so a view of it must not be kept.
// OpenSpanFile has to succeed before the rest.
bool OpenSpanFile(SpanFile& f, const std::string& path, SpanNext next) {
  host::Files& files = host::CurrentFiles();
  f.path = path;
  f.next = next;
  if (files.Open(path, host::open_mode::kRead | host::open_mode::kDenyNone, f.file) != host::kOk) {
    f.file = host::kNoFile;
    return false;
  }
  int err = host::kOk;
  f.hostPath = files.HostPath(path, err);
  if (err != host::kOk || !host::MapFile(f.hostPath, f.map)) return false;
  f.lostSeen = host::MappedPagesLost();
  return true;
}

// The view points into the mapping, so it must be taken again after RefreshMapping or
// CloseSpanFile.
std::string_view MappedBytes(const SpanFile& f) {
  return {reinterpret_cast<const char*>(f.map.data), f.map.size};
}

bool RefreshMapping(SpanFile& f) {
  const host::FileStamp now = host::FileStampOf(f.hostPath);
  const host::FileStamp& was = f.map.stamp;
  // The count is not kept per file, so a page lost from another mapping also leads to a fresh one
  // here.
  const bool lost = host::MappedPagesLost() != f.lostSeen;
  if (!lost && now.exists && now.device == was.device && now.inode == was.inode && now.size == was.size) return true;
  if (now.exists && (now.device != was.device || now.inode != was.inode)) {
    // Another file at the path (a board that writes a new file and renames
    // it): whole records come from it too.
    host::Files& files = host::CurrentFiles();
    host::FileHandle h = host::kNoFile;
    // The new file is opened before the old handle is closed, so a failed open leaves the old
    // handle in use.
    if (files.Open(f.path, host::open_mode::kRead | host::open_mode::kDenyNone, h) == host::kOk) {
      if (f.file != host::kNoFile) files.Close(f.file);
      f.file = h;
    }
  }
  f.lostSeen = host::MappedPagesLost();
  return host::MapFile(f.hostPath, f.map);
}

// n counts from 0, so n = 9 stops once ten spans are known. Each call resumes at indexedTo, and
// once indexed is set nothing more is learnt.
void IndexUpTo(SpanFile& f, std::int64_t n) {
  const std::string_view bytes = MappedBytes(f);
  if (f.indexedTo < f.start) f.indexedTo = f.start;
  UserSpan span;
  while (!f.indexed && (n < 0 || static_cast<std::int64_t>(f.spans.size()) <= n)) {
    if (!f.next(bytes, f.indexedTo, span, nullptr, f.room, nullptr)) f.indexed = true;
    else f.spans.push_back(span);
  }
}

std::size_t CountSpans(SpanFile& f) {
  IndexUpTo(f, -1);
  return f.spans.size();
}

bool WalkSpans(SpanFile& f, UserWalk& w, NameTest test) {
  if (!RefreshMapping(f)) return false;
  const std::string_view bytes = MappedBytes(f);
  std::int64_t at = std::max(w.next, f.start);
  UserSpan span;
  UserNames names;
  bool found = false;
  // An unnumbered walk lets the reader pass over users by itself, so w.index stays as it was; a
  // numbered one must see every listed user to count them.
  if (!w.numbered) {
    found = f.next(bytes, at, span, &names, f.room, &test);
  } else {
    while (f.next(bytes, at, span, &names, f.room, nullptr)) {
      ++w.index;
      if (test(names)) {
        found = true;
        break;
      }
    }
  }
  // at already stands behind the user found, so the next call goes on with the one after.
  w.next = at;
  w.at = span.offset;
  w.length = span.length;
  // A page found cut off meanwhile read as zeros, which list nobody: the
  // next walk maps the file as it is then.
  return found;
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
    // The partial bytes are wiped before RunError is called, and a caller that is not fatal gets
    // 0, never a part.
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

int ReadSpans(SpanFile& f, std::int32_t first, int count, std::uint8_t* dest, SpanConvert convert) {
  if (first < 0 || count <= 0) return 0;
  IndexUpTo(f, static_cast<std::int64_t>(first) + count - 1);
  const HeldLocalZone zone;
  const auto& spans = f.spans;
  // When first lies beyond the last listed user, the loop does not run and the result is 0.
  const std::int64_t last =
      std::min<std::int64_t>(static_cast<std::int64_t>(first) + count, static_cast<std::int64_t>(spans.size()));
  int filled = 0;
  for (std::int64_t i = first; i < last;) {
    // One read for the spans that fit in a chunk from span i.
    const std::int64_t from = spans[static_cast<std::size_t>(i)].offset;
    // Span i is taken whatever its length; more join while the stretch stays within 98304 bytes,
    // which is 64 adjacent spans of 1536. Bytes of unlisted users lying between spans are read too
    // and count towards the limit.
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
        shrank = true;  // the file is shorter than when it was learnt
        break;
      }
      // The images are packed by filled, not by i, so dest has no gaps.
      UserView rec(dest + static_cast<std::size_t>(filled) * kUserRecordSize);
      std::memset(rec.Data(), 0, kUserRecordSize);
      convert(RawBytes(f, at, s.length), rec);
      ++filled;
    }
    WipeRaw(f, have);
    // i still stands at the span that was cut off, so going on would read it again without end.
    if (shrank) break;
  }
  return filled;
}

bool ReadWalkedSpan(SpanFile& f, const UserWalk& w, std::uint8_t* dest, SpanConvert convert) {
  const std::size_t have = ReadSpanBytes(f, w.at, w.length, true);
  const bool whole = have == w.length;
  // A short read leaves dest untouched; the buffer is wiped either way.
  if (whole) {
    const HeldLocalZone zone;
    std::memset(dest, 0, kUserRecordSize);
    convert(RawBytes(f, 0, w.length), UserView(dest));
  }
  WipeRaw(f, have);
  return whole;
}

void CloseSpanFile(SpanFile& f) {
  if (f.file != host::kNoFile) host::CurrentFiles().Close(f.file);
  host::UnmapFile(f.map);
  // The wipe has to come before the reset, which gives up the buffer.
  WipeRaw(f, f.raw.size());
  f = SpanFile{};
}
