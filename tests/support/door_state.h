// Puts the door's own state back as it is at program load, for a test
// fixture's SetUp (the kit's state has kitstate::ResetKitState).
#pragma once

#include "door/browse.h"
#include "door/credits.h"
#include "door/door_entry.h"
#include "door/search.h"
#include "door/user_file.h"
#include "door/user_info.h"

namespace doorstate {

inline void ResetDoorState() {
  ResetDoorConfig();
  ResetUserList();
  ResetBar();
  ResetCredits();
  ResetSearch();
  ResetRecordScan();
  ResetUserInfo();
}

}  // namespace doorstate
