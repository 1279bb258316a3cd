// The user information screen: one user's record in the list area.
#pragma once

// Finds the user named by SearchText and shows the record, or the
// not-found message.
void ShowUserInfo();
