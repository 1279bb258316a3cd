// Drop files of other boards: the text lines a board adapter reads, what
// they say about the session, and the one way an adapter's start-up failure
// is shown.
//
// A drop file is CP437 text of numbered lines. Lines end in LF, CR LF or a
// lone CR; a ^Z ends the file. Each reader names its fields by line number;
// a field that is missing, too long or not what its line must hold ends the
// start-up with a message that names the file and the line, never its text
// (DOOR.SYS carries the caller's password in plain text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/pstring.h"

enum class DropFileKind : std::uint8_t { kUnknown, kDoor32Sys, kDoorSys, kDorInfo, kExitInfo };

// The name a kind goes by in messages ("DOOR32.SYS").
std::string_view DropFileKindName(DropFileKind kind);

// The kind a file name stands for, any case: DOOR32.SYS, DOOR.SYS,
// DORINFOx.DEF (one or two node characters) and EXITINFO.BBS; kUnknown for
// any other name. A directory part is ignored.
DropFileKind DropFileKindFromName(std::string_view path);

constexpr std::size_t kDropFileMaxBytes = 64 * 1024;  // a larger file is no drop file
constexpr std::size_t kDropFileMaxLine = 255;         // characters of one line

// Bytes that are overwritten when they go: a drop file's, which may hold
// the caller's password. Moving them keeps them where they are.
class WipedBytes {
 public:
  WipedBytes() = default;
  explicit WipedBytes(std::size_t n) : data_(n > 0 ? new char[n]() : nullptr), size_(n) {}
  ~WipedBytes() { Wipe(); }
  WipedBytes(WipedBytes&& o) noexcept : data_(std::move(o.data_)), size_(o.size_) { o.size_ = 0; }
  WipedBytes& operator=(WipedBytes&& o) noexcept {
    if (this != &o) {
      Wipe();
      data_ = std::move(o.data_);
      size_ = o.size_;
      o.size_ = 0;
    }
    return *this;
  }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;

  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  // Overwrites n bytes from at, where the compiler cannot leave it out.
  void WipeRange(std::size_t at, std::size_t n);

 private:
  void Wipe() { WipeRange(0, size_); }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// A drop file read into lines, line ends and the ^Z taken off. The lines are
// views of the file's bytes, which the text owns and wipes when it goes, so
// that no line (the password's) is copied anywhere else.
struct DropFileText {
  std::string path;  // as messages name it
  std::vector<std::string_view> lines;
  WipedBytes bytes;  // the file's bytes, which the lines view
};

// Splits bytes into lines that view them (no check of their content).
std::vector<std::string_view> SplitDropFileLines(std::string_view bytes);

// Reads the file at path (the host's path rules) into lines. A file that
// does not open, is larger than kDropFileMaxBytes or has a line longer than
// kDropFileMaxLine or a control character (but TAB) in a line ends the
// start-up with its message. An I/O error after the open is a run-time
// error.
DropFileText ReadDropFile(std::string_view path);

// The kind the lines look like when the name says nothing: DOOR.SYS starts
// with "COMn:", DORINFO has "COMn" on its fourth line, DOOR32.SYS has a comm
// type 0-2 and a handle on its first two of about 11 lines.
DropFileKind DropFileKindFromContent(const DropFileText& text);

// Overwrites line n (1-based) in memory and empties it: for the password.
void ForgetLine(DropFileText& text, std::size_t n);

// The session as a drop file describes it, in the kit's terms; the images
// are filled from it. Text is CP437 as the board wrote it.
struct DropSession {
  DropFileKind kind = DropFileKind::kUnknown;
  std::string path;                  // the file read
  String name, handle, location;     // the caller's real name, alias and city
  String voicePhone, dataPhone, comment;
  String boardName, sysopName;
  std::uint16_t security = 0;
  std::uint16_t minutesLeft = 0;
  std::uint8_t node = 0;             // 0: the file names none
  std::uint32_t baud = 0;            // 0: a local session
  std::uint8_t comPort = 1;          // COMn; 0 in a local session
  int commType = -1;                 // DOOR32.SYS: 0 local, 1 serial, 2 telnet; -1 others
  int commHandle = -1;               // DOOR32.SYS: the socket or port handle
  bool ansi = false, avatar = false, rip = false;
  std::uint16_t screenRows = 0;      // 0: not given
  std::int32_t timesCalled = 0;
  std::int32_t uploads = 0, downloads = 0, uploadsK = 0, downloadsK = 0;
  std::uint16_t msgsPosted = 0;
  std::int32_t userNumber = 0;       // the board's own number of the caller, from 1; 0 none
  PString<8> birthDate, lastCallDate;  // MM-DD-YY, empty when not given or unreadable
  PString<5> lastCallTime;           // HH:MM
};

// [[noreturn]]: shows " \xfe " + message on the local screen as the kit's
// other start-up messages are shown and ends the program with exit code 0.
[[noreturn]] void DropFileFailure(std::string_view message);

// The readers' field access. Line numbers are 1-based.
//
// The file must have least..most lines; blank lines after the last one
// count for nothing. An empty file, a shorter one (naming its first missing
// line) and a longer one (naming its first line too many) fail; kindName
// says what the file was read as.
void CheckLineCount(const DropFileText& text, std::size_t least, std::size_t most,
                    std::string_view kindName);
// [[noreturn]]: "<path>, line n: " + what.
[[noreturn]] void FieldFailure(const DropFileText& text, std::size_t n, std::string_view what);
// Line n with blanks at both ends cut ("" past the end); a control character
// in it is a failure.
String FieldText(const DropFileText& text, std::size_t n);
// The number on line n, in lo..hi, a '-' sign allowed when lo < 0; anything
// else fails naming what the line holds.
std::int64_t FieldNumber(const DropFileText& text, std::size_t n, std::int64_t lo, std::int64_t hi,
                         std::string_view what);
// As FieldNumber, but an empty (or missing) line gives nullopt.
std::optional<std::int64_t> OptionalNumber(const DropFileText& text, std::size_t n, std::int64_t lo,
                                           std::int64_t hi, std::string_view what);
// "COMn" (with a ":" after it when colon) on line n: n, 0 for a local session.
std::uint8_t FieldComPort(const DropFileText& text, std::size_t n, bool colon);

// A date as the kit keeps it, MM-DD-YY, from MM/DD/YY, MM-DD-YY or
// MM/DD/YYYY; empty when it is none of them or no real date.
PString<8> DropFileDate(std::string_view text);
// The date of a Julian day number (2451545 is 2000-01-01), as MM-DD-YY;
// empty outside the years 1900 to 2099.
PString<8> JulianDayDate(std::int64_t day);
// HH:MM when text is one (24-hour), else empty.
PString<5> DropFileTime(std::string_view text);
