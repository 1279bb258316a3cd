// Remote terminal sequences: cursor moves, colours and clears made on the
// local screen at once and sent to the caller as the shortest AVATAR or ANSI
// sequence, or plain characters.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// What the kit knows of the caller's cursor. A character written in column
// 80 wraps the local console to the next row at once, while a terminal that
// wraps late (xterm and the terminals modelled on it) stays in column 80
// until the next character comes; anything but a character then leaves the
// two cursors apart. So after such a write the next move is sent absolute.
enum class CallerCursor : std::uint8_t {
  kKnown,        // where the local cursor is
  kWrapPending,  // a character was just written in column 80
  kUnknown,      // something other than a character followed it
};

struct RemoteTerminalState {
  bool AnsiMode = false;         // the caller's terminal takes ANSI
  bool AvatarMode = false;       // the caller's terminal takes AVATAR (wins over ANSI)
  std::uint8_t RemoteAttr = 7;   // attribute the caller's terminal is known to use
  bool AvatarInsertMode = false; // an AVATAR terminal inserts instead of overwriting (^V^I,
                                 //   ended by any other AVATAR command); the local
                                 //   screen does as the caller's does
  CallerCursor callerCursor = CallerCursor::kKnown;
  bool wrapScrolled = false;     // the character in column 80 stood on row 25: the PC
                                 //   scrolled at once, a late-wrapping terminal has not yet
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

// The local interpreters tell what the caller's terminal did with the text
// it was sent, so that callerCursor follows it.
// Byte b of text is written at the local cursor (called before the console
// writes it).
void NoteCallerText(std::uint8_t b);
// A run of glyphs (bytes 0x20 and above) written from the local cursor, the
// last of them at column lastColumn of row lastRow (the window's last row
// when the run scrolls it): NoteCallerText for each, at once.
void NoteCallerGlyphs(int lastColumn, int lastRow);
// A sequence in the text put the cursor at an absolute position.
void NoteCallerPositioned();
// A sequence in the text moved the cursor, or did something whose effect
// depends on where it stands.
void NoteCallerMoved();

// Where the caller's cursor is not known (after a character in column 80,
// on a terminal that may wrap late or at once), sends what puts it where the
// local cursor is, so that what follows lands alike on both kinds: the
// absolute position, or, after a character in column 80 of row 25, a space
// and a backspace (both kinds then have scrolled once and stand at the start
// of the new last row, as the PC does). Nothing when it is known; a plain
// terminal cannot be put anywhere and is taken to be there.
void SettleCallerCursor();
