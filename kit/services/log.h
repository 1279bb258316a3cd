// The board's log: one line per event, in the board's own layout.
#pragma once

#include <string_view>

// Appends one line to the log. Failures are not reported.
void WriteLog(std::string_view text);
