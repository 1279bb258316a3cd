// Every reset of the door, in one place.
#include "door/door_reset.h"

#include "adapters/session_adapter.h"
#include "adapters/user_source.h"
#include "door/browse.h"
#include "door/command_line.h"
#include "door/config.h"
#include "door/press_enter.h"
#include "door/search.h"
#include "door/user_file.h"
#include "door/user_info.h"

// Puts each module's state back by calling its own reset in turn; the user list closes its source
// before that source is itself reset.
void ResetDoor() {
  ResetDoorOptions();
  ResetDoorConfig();
  ResetUserList();
  ResetUserSource();
  ResetBar();
  ResetPressEnter();
  ResetSearch();
  ResetUserInfo();
  ResetSessionAdapter();
}
