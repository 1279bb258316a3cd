// A board's user file read by spans: where each listed user's bytes lie.
// Synchronet's, Mystic's and the plain table's readers stand on it, each
// with a SpanFile of its own and a SpanNext that finds its users.
//
// The file is mapped (platform/file_map): a walk by names and the count look
// at the bytes they need where the page cache has them, the name and handle
// and whatever tells whether the board lists the user, and convert nothing.
// A walk looks at the file as it is now: the mapping is made afresh when
// the file was replaced, grew or shrank since it was made, or a page of it
// was found cut off. Whole records (a page, the user a walk stopped at) are
// read from the file through the host's files, one read a block.
//
// The index of the users listed (record n is the n-th) is learnt as far as
// it is asked for: a first page needs only its first users; the count goes
// on to the end once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/user_fields.h"
#include "platform/file_map.h"
#include "platform/host.h"
#include "util/user_record.h"

// The most bytes read at once; at least one record of every kind (a table
// row is read up to kMaxTableRow bytes).
constexpr std::size_t kSpanChunkBytes = 96 * 1024;

// Where one listed user's data lies in the file.
struct UserSpan {
  std::int64_t offset = 0;
  std::uint32_t length = 0;
};

// Room a SpanNext may convert names into (a table's UTF-8).
struct NameRoom {
  std::string name, handle;
};

// Finds the next user the board lists in the file's bytes, from byte at on:
// its span, and with names its names too; at then stands after it. False
// when there is none before the end. With a test, only a user whose names
// it says yes to; a reader may ask it before it looks at the rest of the
// record, so it may be asked about a user the board does not list, whose
// yes then counts for nothing.
using SpanNext = bool (*)(std::string_view file, std::int64_t& at, UserSpan& span, UserNames* names,
                          NameRoom& room, const NameTest* test);

struct SpanFile {
  std::string path;                       // as the door names it, in the log's lines
  std::string hostPath;                   // as it is mapped
  host::FileHandle file = host::kNoFile;  // for whole records
  host::FileMapping map;                  // for walks and the index
  std::uint64_t lostSeen = 0;             // MappedPagesLost when the map was last found whole
  SpanNext next = nullptr;
  std::int64_t start = 0;                 // where the first user may be (after a table's header)
  std::vector<UserSpan> spans;            // one per listed user, as far as learnt
  std::int64_t indexedTo = 0;             // where learning goes on
  bool indexed = false;                   // learnt to the end of the file
  NameRoom room;
  std::vector<std::uint8_t> raw;          // bytes read from the file, wiped after use
};

// Opens the file for reading, others free to write it, and maps it; next
// finds its users from start on. False when it cannot be opened or mapped.
bool OpenSpanFile(SpanFile& f, const std::string& path, SpanNext next);

// The file's bytes as mapped.
std::string_view MappedBytes(const SpanFile& f);

// Maps the file afresh when it is no longer what the mapping shows (another
// file at the path, another size, a page cut off); false when it cannot be
// mapped.
bool RefreshMapping(SpanFile& f);

// Learns the index up to user n (all of it for a negative n).
void IndexUpTo(SpanFile& f, std::int64_t n);
// The number of listed users: the index learnt to the end.
std::size_t CountSpans(SpanFile& f);

// Starts the loads of bytes from to to of the record at ahead, when the
// file holds them: a walk through records of one size that asks for the
// record some records on waits for memory once, not once a record.
inline void PrefetchRecord(std::string_view file, std::size_t ahead, std::size_t from, std::size_t to) {
  if (ahead + to > file.size() || to <= from) return;
  constexpr std::size_t kLine = 64;
  const char* const r = file.data() + ahead;
  for (std::size_t b = from; b < to; b += kLine) __builtin_prefetch(r + b);
  __builtin_prefetch(r + to - 1);
}

// Walks the file as it is now from w on, testing each listed user's names,
// until the test says yes (true: w then stands at that user) or the users
// end (false). A walk that is not numbered hands the test to the reader.
bool WalkSpans(SpanFile& f, UserWalk& w, NameTest test);

// Reads up to n bytes at pos into f.raw; the number read. A read error is a
// run-time error when fatal, else reads as nothing and sets failed.
std::size_t ReadSpanBytes(SpanFile& f, std::int64_t pos, std::size_t n, bool fatal, bool* failed = nullptr);

// n bytes of f.raw from at.
std::string_view RawBytes(const SpanFile& f, std::size_t at, std::size_t n);

// Zeroes the first n bytes read: a board's record may hold a password.
void WipeRaw(SpanFile& f, std::size_t n);

// Fills a record image from a listed user's bytes.
using SpanConvert = void (*)(std::string_view bytes, UserView u);

// Fills up to count record images from dest with the users first, first +
// 1, ... (each image zeroed, then converted); the number filled, fewer at
// the end of the users or where the file has shrunk. A read error is a
// run-time error.
int ReadSpans(SpanFile& f, std::int32_t first, int count, std::uint8_t* dest, SpanConvert convert);

// The whole record of the user a walk stopped at, read from the file; false
// where the file no longer holds its bytes.
bool ReadWalkedSpan(SpanFile& f, const UserWalk& w, std::uint8_t* dest, SpanConvert convert);

// Closes the file, unmaps it, wipes what was read and empties f.
void CloseSpanFile(SpanFile& f);
