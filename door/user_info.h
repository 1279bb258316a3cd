// The user information screen: one user's record in the list area, found
// by the whole name or handle, and the blinking not-found message.
#pragma once

#include <cstdint>

// Where FindExact has got to.
enum FindResult : int {
  kFindUndecided = 0,  // nothing decided yet
  kFindMatched = 1,    // a record matched; it stays in its slot
  kFindEnd = 2,        // the end of the users came without a match
};

struct UserInfoState {
  int FindStatus = kFindUndecided;  // a FindResult
  int MatchSlot = 0;                // the slot of the match, 1 to 11
};

extern UserInfoState UserInfo;

void ResetUserInfo();

// Finds the user named by SearchText and shows the record until a key is
// pressed, then the list again; or shows the not-found message.
void ShowUserInfo();

// Walks records first to last (from 0; at most a page) by names until one's
// Name or Handle equals SearchText, both folded to upper case, and reads
// that one whole into its slot (record first in slot 1); sets FindStatus
// and MatchSlot (kFindEnd when record first is past the end).
void FindExact(std::int32_t first, std::int32_t last);
