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
// of them in the board's own order. Which users those are is learnt as far
// as it is asked for (an index of where each one's data lies): the first
// page needs its first users, the count all of them, learnt once; record n
// is then read from where it lies, never by reading the records before it,
// and a block of records costs one read or one query.
//
// A search and VIEW NFO walk the base by names: the reader looks at each
// user's name and handle (and whatever tells whether the board lists the
// user) as the base has them now, in place where it can (a file is mapped),
// and converts nothing until a user matches, whose record is then read
// whole. What the board has added, removed or changed by then is seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "adapters/user_fields.h"

// One kind of user base: a row of the table.
// What kept an existing base from being read, for the sysop.
struct UserBaseProblem {
  std::string missing;  // what is not there (a library), when that is it
  std::string detail;   // a sentence saying what and what to do; empty: nothing known
};

struct UserBaseFormat {
  std::string_view name;  // on VOK_USER.CFG's seventh line
  // The names its files have, in capitals; "*" stands for any name before
  // the tail after it. A file so named is of this kind without a seventh
  // line.
  std::span<const std::string_view> fileNames;
  // What a board's directory may hold, below it, in the order looked for; a
  // place starting with "\" is put after the directory as it is (with "/" for
  // a directory written with "/").
  std::span<const std::string_view> places;
  // Opens the base at the path and learns which users it lists: the DOS
  // error, 0 when open (2 for a base missing, unreadable or not of this
  // kind, whose reason the reader logs).
  int (*open)(const std::string& path);
  bool (*counted)();       // the users listed are counted already
  std::size_t (*count)();  // the users listed, counted once when not yet
  // Fill up to count whole record images at dest (each image zeroed first)
  // with the users first, first + 1, ...; the number filled. Taking a
  // block at a time lets a reader serve it from one read or a query.
  int (*read)(std::int32_t first, int count, std::uint8_t* dest);
  // The walk by names from w on: true when the test stopped it at a user.
  bool (*walk)(UserWalk& w, NameTest test);
  // The whole record of the user a walk stopped at; false where the base
  // no longer holds it.
  bool (*readWalked)(const UserWalk& w, std::uint8_t* dest);
  void (*close)();  // closes the base and empties the reader's state
  // Why the last open failed, where the reader knows more than that no base
  // of its kind is there; empty otherwise.
  UserBaseProblem (*problem)() = nullptr;
  // Opened afresh whenever the door opens its users and counted as it is
  // then: opening it learns nothing but its size. A base whose count is a
  // pass over it is opened once and kept.
  bool reopened = false;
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
  UserBaseProblem problem;                 // why the last open failed, where its reader knows
};

extern UserSourceState UserSource;

// Closes what is open and empties the state.
void ResetUserSource();

// Opens a user base and learns which users it lists. False when it is
// missing, cannot be read or is no user base of its kind (the reason is
// logged when there is one to tell); error then gets the DOS error: the
// host's own for USERS.BBS, 2 (file not found) for the others.
bool OpenUserSource(const UserBaseChoice& choice, int* error = nullptr);

// True when the open base's records are counted (USERS.BBS's always are).
bool UserSourceCounted();

// The number of records of the open base; counted now when not yet (a pass
// over the base, once).
std::int32_t UserSourceCount();

// Fills up to count whole record images from dest (1016 bytes each) with
// records first, first + 1, ...; the number filled. Each image is zeroed
// first (USERS.BBS's records are the file's bytes). Fewer than asked only at
// the end of the records, or where the base has shrunk or failed since. A
// file read error is a run-time error.
int ReadUserSource(std::int32_t first, int count, std::uint8_t* dest);

// Walks the open base by names from w on (a fresh UserWalk starts at its
// first user), asking test of each listed user's names as the base has
// them now, until it says yes: true, w then at that user (w.index its
// number among the users listed now). False at the end of the users. A
// walk that is not numbered may ask the test about users the board does
// not list too (their yes counts for nothing) and keeps no number.
bool WalkUserSource(UserWalk& w, NameTest test);

// The whole record of the user the walk stopped at, into the record image
// at dest; false where the base no longer holds it.
bool ReadWalkedUser(const UserWalk& w, std::uint8_t* dest);

void CloseUserSource();
