// The board's user base and the page buffer: the base VOK_USER.CFG or the
// command line names (USERS.BBS, or another board's), opened for reading
// only through the adapters' user source, counted, and read eleven records
// at a time into the page buffer, every kind in USERS.BBS's layout.
//
// Record numbers count from 0. Slots of the page buffer count from 1 to 11.
// Record numbers and page arithmetic are 32-bit, so files of more than
// 32767 users page like any other.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "adapters/user_source.h"
#include "util/user_record.h"

constexpr int kPageSlots = 11;

struct UserListState {
  // The user base: chosen once, from VOK_USER.CFG and the command line.
  bool BaseChosen = false;
  UserBaseChoice Base;
  std::int32_t RecordCount = 0;  // the base's records (USERS.BBS: whole records in the file)
  std::int32_t PageCount = 0;    // pages of 11 records, rounded up
  // The base is open but its records are not counted yet (another board's
  // base, counted by a pass over it once the first screen is out); until
  // CountUsers, RecordCount and PageCount are 0 and pages read what there is.
  bool CountPending = false;
  std::int32_t CurrentPage = 0;  // the page shown, 1 to PageCount
  // The records of one page (or scratch records), slot 1 first, as bytes.
  std::array<std::uint8_t, kPageSlots * kUserRecordSize> PageBuffer{};
};

extern UserListState UserList;

// Closes the file if open and empties the state; for tests.
void ResetUserList();

// The record in slot n (1 to 11).
UserView Slot(int n);

// True when slot n holds no record (its Name is empty).
bool SlotEmpty(int n);

// Chooses the user base: the place is VOK_USER.CFG's line 1, or --users;
// its kind is what line 7 names, or told by that place. USERS.BBS is
// DoorConfig.BbsPath + "\USERS.BBS", as ever.
void ChooseUserBase();

// True when the chosen user base can be read: it is opened and learnt.
// tried gets the file's path for the error line.
bool UserBaseThere(std::string& tried);

// Opens the user base for reading (USERS.BBS afresh, another base as
// UserBaseThere opened it) and sets RecordCount and PageCount when the base
// is counted already (USERS.BBS); else CountPending. A failure is a
// run-time error.
void OpenUserFile();

// Counts the records when CountPending, and sets RecordCount and PageCount.
void CountUsers();

void CloseUserFile();

// Empties every slot, then fills slots 1, 2, ... with records first to last,
// as far as the file has whole records; all read in one call.
void LoadPage(std::int32_t first, std::int32_t last);

// Marks all eleven slots empty.
void ClearPage();

// Reads record r into slot n; false when r is not a whole record of the file.
bool ReadRecord(std::int32_t r, int n);

// Reads up to count records from record first into the record images at
// dest; the number of whole records that arrived (fewer only at the end).
int ReadUserRecords(std::int32_t first, int count, std::uint8_t* dest);
