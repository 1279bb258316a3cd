// The PC keyboard's extended keys: a key without a character arrives as NUL,
// then its scan code, from the local keyboard and the caller alike.
#pragma once

#include <cstdint>

// Scan codes of extended keys.
namespace scan {
constexpr std::uint8_t kShiftTab = 0x0F, kF1 = 0x3B, kF10 = 0x44, kHome = 0x47, kUp = 0x48,
                       kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F, kDown = 0x50,
                       kPgDn = 0x51, kIns = 0x52, kDel = 0x53, kCtrlLeft = 0x73,
                       kCtrlRight = 0x74, kF11 = 0x85, kF12 = 0x86;
// The first of ten: Shift-F1 to Shift-F10, Ctrl-F1 to Ctrl-F10, Alt-F1 to Alt-F10.
constexpr std::uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;
}  // namespace scan
