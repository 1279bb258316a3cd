// USERS.BBS, the board's user file: opened for reading only, counted, and
// read eleven records at a time into the page buffer.
//
// Record numbers count from 0; record n starts at byte 1016 * n. Slots of
// the page buffer count from 1 to 11. Record numbers and page arithmetic are
// 32-bit, so files of more than 32767 users page like any other.
#pragma once

#include <array>
#include <cstdint>

#include "platform/host.h"
#include "util/user_record.h"

constexpr int kPageSlots = 11;

struct UserListState {
  host::FileHandle UserFile = host::kNoFile;  // USERS.BBS, open from OpenUserFile
  std::int32_t RecordCount = 0;               // whole records in the file
  std::int32_t PageCount = 0;                 // pages of 11 records, rounded up
  std::int32_t CurrentPage = 0;               // the page shown, 1 to PageCount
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

// Opens DoorConfig.BbsPath + "\USERS.BBS" for reading and sets RecordCount
// and PageCount. A failure is a run-time error.
void OpenUserFile();

void CloseUserFile();

// Empties every slot, then fills slots 1, 2, ... with records first to last,
// as far as the file has whole records; all read in one call.
void LoadPage(std::int32_t first, std::int32_t last);

// Marks all eleven slots empty.
void ClearPage();

// Reads record r into slot n; false when r is not a whole record of the file.
bool ReadRecord(std::int32_t r, int n);
