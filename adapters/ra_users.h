// USERS.BBS, the board's own user file: records of 1016 bytes in the very
// layout of the door's record images, so a record is read as it is. Every
// whole record is one, in file order; a trailing partial record is none.
// Record n starts at byte 1016 * n, so opening the file learns nothing but
// its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "adapters/user_fields.h"
#include "platform/file_map.h"
#include "platform/host.h"

// The open file.
struct RaBaseState {
  host::FileHandle file = host::kNoFile;
  std::size_t records = 0;  // whole records when it was opened
  std::string hostPath;
  host::FileMapping map;    // for walks by names, mapped when the first walk comes
  std::uint64_t lostSeen = 0;
};

extern RaBaseState RaBase;

// Opens USERS.BBS for reading and counts its whole records. The DOS error
// of the open or of the size, 0 when open.
int OpenRaBase(const std::string& path);

// The number of whole records when the file was opened.
std::size_t RaBaseCount();

// Reads up to count records from record first into the record images at
// dest, as the file has them; the number of whole records that arrived
// (fewer only where the file has shrunk since it was opened), the bytes of
// a record that did not arrive whole zeroed. A read error is a run-time
// error.
int ReadRaUsers(std::int32_t first, int count, std::uint8_t* dest);

// A walk by names over the file as it is now (mapped: a walk looks at each
// record's Name and Handle where the page cache has them), and the whole
// record it stopped at.
bool WalkRaUsers(UserWalk& w, NameTest test);
bool ReadWalkedRaUser(const UserWalk& w, std::uint8_t* dest);

// Closes the file and empties the state.
void CloseRaBase();
