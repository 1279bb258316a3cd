// The board's own count of calls, for the screens' total of calls on
// another board's session: read where each board keeps it, beside the user
// base the door reads.
//
//   Synchronet  the [Total] section's Logons in ctrl/dsts.ini (before 3.20:
//               ctrl/dsts.dab, a 32-bit count at offset 4); the ctrl
//               directory is SBBSCTRL's, else the one beside the data
//               directory that holds the base
//   ENiGMA      login_count in the system_stat table of db/system.sqlite3,
//               beside user.sqlite3
//   Mystic      SystemCalls in MYSTIC.DAT (a 32-bit count at offset 9, after
//               the String[8] of its version) in the Mystic directory, the
//               data directory's parent, or the data directory itself
//
// USERS.BBS and a table keep none: their session's count is the drop file's.
#pragma once

#include <cstdint>
#include <optional>

#include "adapters/user_source.h"

// The count the board keeps beside the base; nothing where it keeps none or
// the file cannot be read.
std::optional<std::uint32_t> BoardTotalCalls(const UserBaseChoice& base);
