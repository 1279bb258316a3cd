// The board's user base as the door reads it: for record number n (from 0)
// a user record image in the layout of USERS.BBS, and the number of records.
//
// USERS.BBS itself is read by the door as it always was; the other kinds
// are read here: Synchronet's user.tab and user.dat, ENiGMA½'s SQLite
// database, Mystic's users.dat and a plain tab-separated table. Only the
// users the board itself counts are records: record n is the n-th of them
// in the board's own order. Which users those are is learnt once, when the
// base is opened (an index of where each one's data lies); after that,
// record n is read from where it lies, never by reading the records before
// it, and a block of records costs one read or one query.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>


enum class UserBaseKind : std::uint8_t {
  kRa,             // USERS.BBS
  kSynchronetTab,  // Synchronet 3.20 and later: user.tab
  kSynchronetDat,  // Synchronet 3.1x: user.dat
  kEnigma,         // ENiGMA½: user.sqlite3
  kMystic,         // Mystic 1.10: users.dat
  kTable,          // a tab-separated table
};

// What the seventh line of VOK_USER.CFG names: RA, SYNCHRONET, ENIGMA,
// MYSTIC or TABLE; without it the kind is told by the name of the file or
// of what the directory holds.
enum class UserBaseFamily : std::uint8_t { kDetect, kRa, kSynchronet, kEnigma, kMystic, kTable };

// The family a line names (blanks around it and case do not matter); false
// for a name that is none of them.
bool ParseUserBaseFamily(std::string_view text, UserBaseFamily& family);

// Where a user base is and what kind it is.
struct UserBaseChoice {
  UserBaseKind kind = UserBaseKind::kRa;
  std::string path;  // the file, as the door opens it and names it in the error line
};

// Finds the user base that location (VOK_USER.CFG's line 1, or --users)
// names, of the given family. A location naming a file is that file, its
// kind from the family or from its name: USERS.BBS, user.tab, user.dat,
// users.dat, *.sqlite3, *.tsv. A directory is searched, for the family or,
// without one, for every kind in this order: USERS.BBS; user.tab and
// user.dat, also in user/ and data/user/; user.sqlite3, also in db/;
// users.dat. Nothing found: the first file looked for (for RA and without a
// family, location + "\USERS.BBS", exactly as the door has always opened
// it).
UserBaseChoice LocateUserBase(std::string_view location, UserBaseFamily family);

struct UserSourceState {
  UserBaseKind kind = UserBaseKind::kRa;
  std::string path;
  bool open = false;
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

// True when the open base's names are read as whole records (USERS.BBS:
// its record costs no more than its names), so that a walk needs no second
// read of a user who matches.
bool UserSourceNamesWhole();

void CloseUserSource();
