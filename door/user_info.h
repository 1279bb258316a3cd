// The user information screen: one user's record in the list area, found
// by the whole name or handle, and the blinking not-found message.
#pragma once

#include <cstdint>

// Where FindExact has got to.
enum FindResult : int {
  kFindUndecided = 0,  // nothing decided yet
  kFindMatched = 1,    // a record matched; it stays in its slot
  kFindEnd = 2,        // the end of USERS.BBS came without a match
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

// Reads records first to last (from 0) into slots 1, 2, ... until one's
// Name or Handle equals SearchText, both folded to upper case; sets
// FindStatus and MatchSlot.
void FindExact(std::int32_t first, std::int32_t last);
