// The board's user base as the door reads it: for record number n (from 0)
// a user record image in the layout of USERS.BBS, and the number of records.
//
// Every kind of base is one row of one table of formats (UserBaseFormats):
// its name for VOK_USER.CFG's seventh line, how its file is named and where
// a board's directory holds it, and its reader. Each reader lives in a file
// of its own (adapters/ra_users, synchronet_users, enigma_users,
// mystic_users, table_users) with its state in a struct of its own, so a
// new board is one row and one reader.
//
// Only the users the board itself counts are records: record n is the n-th
// of them in the board's own order. Which users those are is learnt once,
// when the base is opened (an index of where each one's data lies); after
// that, record n is read from where it lies, never by reading the records
// before it, and a block of records costs one read or one query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One kind of user base: a row of the table.
struct UserBaseFormat {
  std::string_view name;  // on VOK_USER.CFG's seventh line
  // The names its files have, in capitals; "*" stands for any name before
  // the tail after it. A file so named is of this kind without a seventh
  // line.
  std::span<const std::string_view> fileNames;
  // What a board's directory may hold, below it, in the order looked for; a
  // place starting with "\" is put after the directory as it is.
  std::span<const std::string_view> places;
  // Opens the base at the path and learns which users it lists: the DOS
  // error, 0 when open (2 for a base missing, unreadable or not of this
  // kind, whose reason the reader logs).
  int (*open)(const std::string& path);
  std::size_t (*count)();  // the users listed
  // Fill up to count record images at dest with the users first, first + 1,
  // ...: whole records (each image zeroed first), or for a search's walk
  // only Name and Handle; the number filled. Taking a block at a time lets
  // a reader serve it from one read, a query or a mapped file.
  int (*read)(std::int32_t first, int count, std::uint8_t* dest);
  int (*readNames)(std::int32_t first, int count, std::uint8_t* dest);
  void (*close)();  // closes the base and empties the reader's state
  // Opened afresh whenever the door opens its users and counted as it is
  // then: opening it learns nothing but its size. A base whose opening
  // learns where every user lies, a pass over it, is opened once and kept.
  bool reopened = false;
  // readNames gives whole records, which cost no more than the names: a
  // walk then needs no second read of a user who matches.
  bool namesWhole = false;
};

// The table, USERS.BBS first: the base of a location that names no other.
std::span<const UserBaseFormat> UserBaseFormats();

// The row a seventh line names (blanks around it and case do not matter);
// nullptr for a name no row has.
const UserBaseFormat* UserBaseFormatNamed(std::string_view text);

// Where a user base is and what kind it is.
struct UserBaseChoice {
  const UserBaseFormat* format = nullptr;
  std::string path;  // the file, as the door opens it and names it in the error line
};

// Finds the user base that location (VOK_USER.CFG's line 1, or --users)
// names, of the kind named (nullptr: told by the location). A location
// naming a file is that file, of the kind named or, without one, of the row
// whose file names it has (USERS.BBS, user.tab, user.dat, users.dat,
// *.sqlite3, *.tsv). A directory is searched for the places of the kind
// named or, without one, of every row in the table's order: USERS.BBS;
// user.tab and user.dat, also in user/ and data/user/; user.sqlite3, also
// in db/; users.dat. Nothing found: the first place looked in (without a
// kind, location + "\USERS.BBS", exactly as the door has always opened it);
// a kind without places (a table) is the location itself.
UserBaseChoice LocateUserBase(std::string_view location, const UserBaseFormat* named = nullptr);

struct UserSourceState {
  const UserBaseFormat* format = nullptr;  // the open base's row; nullptr while none is open
};

extern UserSourceState UserSource;

// Closes what is open and empties the state.
void ResetUserSource();

// Opens a user base and learns which users it lists. False when it is
// missing, cannot be read or is no user base of its kind (the reason is
// logged when there is one to tell); error then gets the DOS error: the
// host's own for USERS.BBS, 2 (file not found) for the others.
bool OpenUserSource(const UserBaseChoice& choice, int* error = nullptr);

// The number of records of the open base.
std::int32_t UserSourceCount();

// How much of each record a read fills: the whole record, or only its name
// and handle (a search's walk, which needs nothing else until a user
// matches; converting the rest is most of what a record costs).
enum class RecordPart : std::uint8_t { kWhole, kNames };

// Fills up to count record images from dest (1016 bytes each) with records
// first, first + 1, ...; the number filled. A whole record's image is
// zeroed first (USERS.BBS's records are the file's bytes); with kNames only
// Name and Handle are written, the same as in the whole record, and the
// rest of the image is left as it was, unless UserSourceNamesWhole. Fewer
// than asked only at the end of the records, or where the base has shrunk
// or failed since it was opened. A file read error is a run-time error.
int ReadUserSource(std::int32_t first, int count, std::uint8_t* dest, RecordPart part = RecordPart::kWhole);

// True when the open base's names are read as whole records (USERS.BBS),
// so that a walk needs no second read of a user who matches.
bool UserSourceNamesWhole();

void CloseUserSource();
