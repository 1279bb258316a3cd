// Synchronet's user records as the door's user records.
//
// user.tab (v3.20 and later): 1000-byte records, each one line of 68
// TAB-separated fields padded with TABs and ended by LF at byte 999; MISC in
// hexadecimal, dates as UTC "YYYYMMDDThhmmssZ", birth dates as CCYYMMDD or,
// on a board upgraded from v3.1x, MM/DD/YY (DD/MM/YY on boards set so).
// user.dat (v3.1x): 834-byte records of fields at fixed offsets, each ended
// by ETX (0x03), CR or LF; dates as hexadecimal Unix times.
//
// The name is NAME (the real name), the handle ALIAS, the name a Synchronet
// board lives by. Deleted (MISC 0x01) and inactive (MISC 0x40) users are not
// listed, as the board does not count them. The password field is never
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "adapters/span_file.h"
#include "util/user_record.h"

constexpr std::size_t kSynchronetTabRecordSize = 1000;
constexpr std::size_t kSynchronetDatRecordSize = 834;

// True when the record is a user the board counts: not deleted, not
// inactive, with a name or an alias.
bool SynchronetTabListed(std::string_view record);
bool SynchronetDatListed(std::string_view record);

// Fills the (zeroed) user record from the board's record.
void SynchronetTabToUser(std::string_view record, UserView u);
void SynchronetDatToUser(std::string_view record, UserView u);

// A birth date in any of the board's forms ("CCYYMMDD", "MM/DD/YY",
// "DD/MM/YY" when the first number cannot be a month) as MM-DD-YY; empty
// for anything else.
PString<8> SynchronetBirthDate(std::string_view birth);

// The open base: the users it lists and which of the two it is.
struct SynchronetBaseState {
  SpanFile file;
  bool dat = false;  // user.dat's records, else user.tab's
};

extern SynchronetBaseState SynchronetBase;

// Opens the board's user file, read as user.dat when its name ends in .dat
// and as user.tab otherwise. The DOS error, 0 when open; 2 (file not found)
// when it cannot be opened or mapped.
int OpenSynchronetBase(const std::string& path);

// True once the users listed are counted; the count (learnt to the end of
// the file once).
bool SynchronetBaseCounted();
std::size_t SynchronetBaseCount();

// The users first, first + 1, ... into up to count whole record images from
// dest; the number filled.
int ReadSynchronetUsers(std::int32_t first, int count, std::uint8_t* dest);

// A walk by names over the file as it is now, and the whole record of the
// user it stopped at.
bool WalkSynchronetUsers(UserWalk& w, NameTest test);
bool ReadWalkedSynchronetUser(const UserWalk& w, std::uint8_t* dest);

// Closes the file and empties the state.
void CloseSynchronetBase();
