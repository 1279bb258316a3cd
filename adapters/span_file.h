// A board's user file read by spans: where each listed user's bytes lie is
// learnt once, when the file is opened; a block of users is then one read,
// from the first one's bytes to the last one's, never a read of the users
// before them. Synchronet's, Mystic's and the plain table's readers stand on
// it, each with a SpanFile of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

struct SpanFile {
  std::string path;                       // as the door names it, in the log's lines
  host::FileHandle file = host::kNoFile;
  std::vector<UserSpan> spans;            // one per listed user
  std::vector<std::uint8_t> raw;          // bytes read from the file, wiped after use
};

// Opens the file for reading, others free to write it, and tells its size;
// false when it cannot be opened or sized.
bool OpenSpanFile(SpanFile& f, const std::string& path, std::int64_t& size);

// Reads up to n bytes at pos into f.raw; the number read. A read error is a
// run-time error when fatal, else reads as nothing and sets failed.
std::size_t ReadSpanBytes(SpanFile& f, std::int64_t pos, std::size_t n, bool fatal, bool* failed = nullptr);

// n bytes of f.raw from at.
std::string_view RawBytes(const SpanFile& f, std::size_t at, std::size_t n);

// Zeroes the first n bytes read: a board's record may hold a password.
void WipeRaw(SpanFile& f, std::size_t n);

// True when a record's bytes are a user the board counts.
using SpanListed = bool (*)(std::string_view record);
// Fills a record image from a listed user's bytes.
using SpanConvert = void (*)(std::string_view bytes, UserView u);

// A file of fixed-length records of size bytes in all: a span for each
// whole record that listed takes, a chunk of records a read. False when a
// read fails.
bool IndexRecords(SpanFile& f, std::int64_t size, std::size_t recordSize, SpanListed listed);

// Fills up to count record images from dest with the users first, first +
// 1, ... (each image zeroed, then converted); the number filled, fewer at
// the end of the spans or where the file has shrunk since it was opened. A
// read error is a run-time error.
int ReadSpans(SpanFile& f, std::int32_t first, int count, std::uint8_t* dest, SpanConvert convert);
// The same for a search's walk: only Name and Handle of each image are
// emptied before names writes them, the rest left as it was.
int ReadSpanNames(SpanFile& f, std::int32_t first, int count, std::uint8_t* dest, SpanConvert names);

// Closes the file, wipes what was read and empties f.
void CloseSpanFile(SpanFile& f);
