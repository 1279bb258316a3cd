// The BIOS timer tick that the kit counts time in: 18.2 ticks a second,
// 55 ms each, 1092 to the minute.
#pragma once

#include <cstdint>

inline constexpr double kTicksPerSecond = 18.2;
inline constexpr unsigned kTickMs = 55;               // one tick, rounded as the kit waits it
inline constexpr std::uint16_t kTicksPerMinute = 1092;  // 60 s of ticks, as the session clock counts

// Ticks in ms milliseconds, to the nearest tick.
constexpr std::uint32_t TicksForMs(unsigned ms) { return (ms + kTickMs / 2) / kTickMs; }
