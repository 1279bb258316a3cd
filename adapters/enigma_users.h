// ENiGMA½'s user database, a SQLite file (db/user.sqlite3), as the door's
// user records.
//
// A user is a row of `user` (id, user_name) with its properties in
// `user_property` (user_id, prop_name, prop_value, all text in UTF-8) and its
// groups in `user_group_member`. A removed user has no rows at all; every
// user that has a row is listed. The board keeps no phones or addresses;
// its security level comes from the groups as the board derives it.
//
// The database is opened read-only and never written, and nothing is made,
// changed or removed beside it: the board's write-ahead log and its shared
// index are read where the board has them, read-only, so what the board has
// just written shows; a database in WAL mode without them (no board at
// work) is read as an immutable file, which is all of it then, for as long
// as none of its files changes. Reads wait up to two seconds for the
// board's write lock. The count reads every user's names too, and a walk
// goes through those in memory for as long as the database's data_version
// says nobody has written it since. Every SQL text is a constant; values go in as bound
// parameters. Password properties are never selected.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/user_fields.h"
#include "platform/file_map.h"
#include "util/user_record.h"

struct sqlite3;
struct sqlite3_stmt;

// One user's rows.
struct EnigmaUser {
  std::int64_t id = 0;
  std::string userName, realName, location, sex;       // UTF-8
  std::string birthDate, accountCreated, lastLogin;    // ISO stamps
  std::int64_t loginCount = 0, uploads = 0, uploadBytes = 0, downloads = 0, downloadBytes = 0;
  bool inSysops = false, inUsers = false;
};

// 100 for user 1 or a member of "sysops", 30 for a member of "users", else 10.
std::uint16_t EnigmaLevel(const EnigmaUser& e);

// True when the birth date is one the caller gave: the board stores the
// sign-up time there when none was given, a moment with a time of day (and
// the same as the account's creation), where a date typed in is midnight.
bool EnigmaBirthGiven(std::string_view birthDate, std::string_view accountCreated);

// Fills the (zeroed) user record from the user's rows.
void EnigmaUserToRecord(const EnigmaUser& e, UserView u);

// The database's files as they were at a moment: itself, its write-ahead
// log and the log's index.
struct EnigmaFiles {
  host::FileStamp db, wal, shm;
  bool operator==(const EnigmaFiles&) const = default;
};

// The open database.
struct EnigmaBaseState {
  std::string path;                    // as the door names it, in the log's lines
  std::string hostPath;                // as SQLite opens it
  sqlite3* db = nullptr;
  sqlite3_stmt* blockQuery = nullptr;  // a block of whole users
  sqlite3_stmt* walkQuery = nullptr;   // the names alone, for a walk by names
  sqlite3_stmt* versionQuery = nullptr;  // PRAGMA data_version: changed once another connection wrote
  std::uint64_t connections = 0;       // the connections made so far: the last one's number
  bool immutable = false;              // connected as an immutable file: no log to share
  EnigmaFiles immutableFiles;          // the files when it was, kept while they stay so
  bool toldStale = false;              // the log said a log exists that cannot be read
  std::string openError;               // why the last connection could not be made
  // Why the last open failed, kept when it closes: what is missing (the
  // library) and a sentence for the sysop.
  std::string missing, failure;
  std::vector<std::int64_t> ids;       // one per listed user, in id order, as far as learnt
  bool idsComplete = false;            // all of them
  // Every user's names in CP437, in id order, as the count read them: a
  // walk goes through them in memory for as long as the database is as it
  // was then (the same connection, the same data_version), and asks the
  // database otherwise.
  struct Names {
    std::uint64_t connection = 0;       // the connection they were read on; 0: none read
    std::int64_t version = 0;           // its data_version before they were read
    std::vector<std::int64_t> ids;
    std::vector<std::uint32_t> ends;    // user k's name ends at ends[2k], its handle at ends[2k + 1]
    std::string text;                   // the names and handles one after the other
  } names;
};

extern EnigmaBaseState EnigmaBase;

// Opens the database at the path (a DOS path, as the door names it) and
// reads the ids of its first users. The DOS error, 0 when open; 2 (file not
// found), with the database closed, when it cannot be opened or read or
// lacks the board's tables (the reason is logged).
int OpenEnigmaBase(const std::string& path);

// True once the users are counted; the count (all the ids read once, with
// every user's names, kept for the walks).
bool EnigmaBaseCounted();
std::size_t EnigmaBaseCount();

// Reads the users whose ids are ids[first] to ids[first + count - 1] with
// one query into count record images from dest (each zeroed first); the
// number filled, fewer when the query fails (logged). A user removed since
// the ids were read is an empty record.
int ReadEnigmaUsers(std::int32_t first, int count, std::uint8_t* dest);

// A walk by names over the database as it is now: through the names the
// count read while nobody has written the database since, else one query
// from the user after the walk's on, stepped until the test says yes, its
// read then ended; and the whole record of the user it stopped at (false
// when the board has removed it meanwhile).
bool WalkEnigmaUsers(UserWalk& w, NameTest test);
bool ReadWalkedEnigmaUser(const UserWalk& w, std::uint8_t* dest);

// Closes the database and empties the state.
void CloseEnigmaBase();

// The board's count of logins, from its system database (system.sqlite3
// beside user.sqlite3; path as the door names it), read as the users are:
// through the door's VFS, nothing made beside it. Nothing when the file, the
// library, the table or the row is not there.
std::optional<std::int64_t> EnigmaLoginCount(const std::string& path);
