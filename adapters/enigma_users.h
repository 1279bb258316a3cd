// ENiGMA½'s user database, a SQLite file (db/user.sqlite3), as the door's
// user records.
//
// A user is a row of `user` (id, user_name) with its properties in
// `user_property` (user_id, prop_name, prop_value, all text in UTF-8) and its
// groups in `user_group_member`. A removed user has no rows at all; every
// user that has a row is listed. The board keeps no phones or addresses;
// its security level comes from the groups as the board derives it.
//
// The database is opened read-only and never written, with a busy timeout,
// and reads what the board has written to its write-ahead log too. Where a
// read-only open fails because the database's directory may not be written
// (SQLite keeps the log's shared index beside the file), it is opened as an
// immutable file instead, which leaves out changes still in the log; the
// log says so. Every SQL text is a constant; values go in as bound
// parameters. Password properties are never selected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The open database.
struct EnigmaBaseState {
  std::string path;                    // as the door names it, in the log's lines
  sqlite3* db = nullptr;
  sqlite3_stmt* blockQuery = nullptr;  // a block of whole users
  sqlite3_stmt* namesQuery = nullptr;  // the names alone, for a search's walk
  bool immutable = false;              // opened as an immutable file
  std::vector<std::int64_t> ids;       // one per listed user, in id order
};

extern EnigmaBaseState EnigmaBase;

// Opens the database at the path (a DOS path, as the door names it) and
// reads the ids of its users. The DOS error, 0 when open; 2 (file not
// found), with the database closed, when it cannot be opened or read or
// lacks the board's tables (the reason is logged).
int OpenEnigmaBase(const std::string& path);

// The number of users listed.
std::size_t EnigmaBaseCount();

// Reads the users whose ids are ids[first] to ids[first + count - 1] with
// one query into count record images from dest (each zeroed first); the
// number filled, fewer when the query fails (logged). A user removed since
// the ids were read is an empty record.
int ReadEnigmaUsers(std::int32_t first, int count, std::uint8_t* dest);
// Only the names and handles of those users (the rest of each image as it
// was), as ReadEnigmaUsers gives them: one query of one property a block.
int ReadEnigmaNames(std::int32_t first, int count, std::uint8_t* dest);

// Closes the database and empties the state.
void CloseEnigmaBase();
