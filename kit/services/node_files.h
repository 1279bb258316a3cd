// Node status files shared with the board's other nodes: UserDoes.<node>
// (what the caller here is doing) and PageStat.RA (the sysop's paging status).
#pragma once

#include <cstdint>
#include <string_view>

// Writes what the caller is doing (cut to 70 characters); multi-node only,
// and never in an adapter's session.
void SetUserDoes(std::string_view text);
// Erases the node's UserDoes file whatever the multi-node switch says (an
// adapter's session has none).
void ClearUserDoes();
// The paging status: 1 follow the hours, 2 off, 3 on.
std::uint8_t ReadPageStat();
// Whether the sysop can be paged now (never in an adapter's session).
bool SysopAvailable();
