// Remote terminal sequences: cursor moves, colours and clears made on the
// local screen at once and sent to the caller as the shortest AVATAR or ANSI
// sequence, or plain characters.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct RemoteTerminalState {
  bool AnsiMode = false;         // the caller's terminal takes ANSI
  bool AvatarMode = false;       // the caller's terminal takes AVATAR (wins over ANSI)
  std::uint8_t RemoteAttr = 7;   // attribute the caller's terminal is known to use
};

extern RemoteTerminalState Terminal;

// Entry i is the ANSI colour number of PC colour i; the table is its own
// inverse, so it also maps ANSI colours back to PC colours.
inline constexpr std::array<std::uint8_t, 8> AnsiColourTable = {0, 4, 2, 6, 1, 5, 3, 7};

void ResetRemoteTerminal();

// Sends the local text attribute when it differs from RemoteAttr.
void SendColour();
void DoorTextColor(std::uint8_t c);
void DoorTextBackground(std::uint8_t c);
void DoorLowVideo();
void DoorHighVideo();
// x column, y row, 1-based screen coordinates.
void DoorGotoXY(int x, int y);
void DoorClrScr();
void DoorClrEol();
void DoorRepeatChar(char c, std::uint8_t k);
