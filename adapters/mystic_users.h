// Mystic 1.10's users.dat as the door's user records: a file of packed
// 1536-byte records of Pascal strings (a length byte, then room), numbers
// little-endian, the birthday as a Julian day number and the first and last
// calls as DOS packed local date-times.
//
// Deleted users (flag 0x04) are not listed, as the board does not count
// them; users locked out are. The password field is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "adapters/span_file.h"
#include "util/user_record.h"

constexpr std::size_t kMysticRecordSize = 1536;

// True when the record is a user the board counts: not deleted, with a
// handle or a real name.
bool MysticListed(std::string_view record);

// Fills the (zeroed) user record from the board's record.
void MysticToUser(std::string_view record, UserView u);

// The date of a Julian day number as MM-DD-YY; empty for 0 or a day outside
// the years 1 to 9999.
PString<8> JulianDayDate(std::int32_t jdn);

// The open base: the users it lists.
struct MysticBaseState {
  SpanFile file;
};

extern MysticBaseState MysticBase;

// Opens users.dat. The DOS error, 0 when open; 2 (file not found) when it
// cannot be opened or mapped.
int OpenMysticBase(const std::string& path);

// True once the users listed are counted; the count (learnt to the end of
// the file once).
bool MysticBaseCounted();
std::size_t MysticBaseCount();

// The users first, first + 1, ... into up to count whole record images from
// dest; the number filled.
int ReadMysticUsers(std::int32_t first, int count, std::uint8_t* dest);

// A walk by names over the file as it is now, and the whole record of the
// user it stopped at.
bool WalkMysticUsers(UserWalk& w, NameTest test);
bool ReadWalkedMysticUser(const UserWalk& w, std::uint8_t* dest);

// Closes the file and empties the state.
void CloseMysticBase();
