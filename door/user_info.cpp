// The user information screen.
#include "door/user_info.h"

void ShowUserInfo() {}
