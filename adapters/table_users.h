// A plain table of users, for any board that can export its users with a
// one-line script: tab-separated lines, the first a header of column names
// from a fixed set, in any order and any subset:
//
//   name handle location voice_phone data_phone address1 address2 address3
//   sex birth_date first_call last_call calls level uploads downloads
//   upload_kb download_kb
//
// Text is UTF-8, turned into CP437 (characters CP437 lacks become "?"); a
// field that is not valid UTF-8 is taken as CP437 already. Dates are
// "YYYY-MM-DD" (a time "hh:mm[:ss]" may follow after "T" or a blank, and a
// zone "Z" or "+hh:mm", which makes it a moment shown in local time) or
// "MM-DD-YY", "MM/DD/YY", "MM-DD-YYYY". sex is M or F (or male, female).
// Lines end with LF or CR LF; an empty line, and a row with neither a name
// nor a handle, is no user. Other columns (a password, say) are never read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/span_file.h"
#include "util/user_record.h"

enum class TableColumn : std::uint8_t {
  kName, kHandle, kLocation, kVoicePhone, kDataPhone, kAddress1, kAddress2, kAddress3, kSex,
  kBirthDate, kFirstCall, kLastCall, kCalls, kLevel, kUploads, kDownloads, kUploadKb, kDownloadKb,
  kCount,
};

constexpr std::size_t kTableColumns = static_cast<std::size_t>(TableColumn::kCount);

// The header's answer: for each column of the set, its position in a row
// (-1 when the table has none).
struct TableLayout {
  std::array<int, kTableColumns> at{};
  // The other way round: for each position up to the last one read, its
  // column (kCount for one not read).
  std::vector<TableColumn> columnAt;
  TableLayout() { at.fill(-1); }
  int operator[](TableColumn c) const { return at[static_cast<std::size_t>(c)]; }
};

// Reads the header line (without its line end; a UTF-8 byte order mark in
// front is skipped). False when it names neither name nor handle: then the
// file is not a table of users. unknown gets the names outside the set,
// blank-separated, for the log.
bool ParseTableHeader(std::string_view header, TableLayout& layout, std::string& unknown);

// True when the row (without its line end) has a name or a handle.
bool TableRowListed(std::string_view row, const TableLayout& layout);

// Fills the (zeroed) user record from the row.
void TableRowToUser(std::string_view row, const TableLayout& layout, UserView u);
// The name and handle fields of the row (without its line end), trimmed,
// as they are in the file.
void RowNameFields(std::string_view row, const TableLayout& layout, std::string_view& name, std::string_view& handle);

// A table date (the forms above) as MM-DD-YY; empty for anything else.
PString<8> TableDate(std::string_view v);

// The open table: its columns and the rows it lists.
struct TableBaseState {
  SpanFile file;
  TableLayout layout;
};

extern TableBaseState TableBase;

// The most bytes of a row that are read; the rest of a longer row is
// passed over.
constexpr std::uint32_t kMaxTableRow = 8192;

// Opens the table and reads its header (its unknown columns are logged).
// The DOS error, 0 when open; 2 (file not found) when it cannot be opened or
// mapped, or its first line names no name or handle column (logged).
int OpenTableBase(const std::string& path);

// True once the users listed are counted; the count (learnt to the end of
// the file once).
bool TableBaseCounted();
std::size_t TableBaseCount();

// The users first, first + 1, ... into up to count whole record images from
// dest; the number filled.
int ReadTableUsers(std::int32_t first, int count, std::uint8_t* dest);

// A walk by names over the file as it is now, and the whole record of the
// user it stopped at.
bool WalkTableUsers(UserWalk& w, NameTest test);
bool ReadWalkedTableUser(const UserWalk& w, std::uint8_t* dest);

// Closes the file and empties the state.
void CloseTableBase();
