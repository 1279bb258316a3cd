// The door's own configuration file, VOK_USER.CFG: six text lines and an
// optional seventh, read once at start-up and never written.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/pstring.h"

// VOK_USER.CFG, six text lines and an optional seventh, read once at
// start-up and never written.
struct DoorConfiguration {
  String BbsPath;                 // directory of USERS.BBS, no trailing backslash
  std::int32_t PrivateLevel = 0;  // security level that sees the private fields
  char UseHandles = 0;            // 'Y' or 'y': list and search by handle
  std::int16_t ListColour = 0;    // colour of the list rows; low 8 bits count
  String HiddenText;              // shown in place of a private field
  std::int16_t ListStyle = 0;     // 1 side bars, 2 pulsing title, else none
  // Line 7, optional: the kind of user base line 1 names (RA, SYNCHRONET,
  // ENIGMA, MYSTIC or TABLE); empty: told by what line 1 names.
  String UserBase;
};

extern DoorConfiguration DoorConfig;

void ResetDoorConfig();

// A level no caller reaches: what a configuration without its level line
// gives, so that nobody sees the private fields.
constexpr std::int32_t kNoPrivateLevel = INT32_MAX;

// True when UseHandles asks for handles ("Y" in either case).
bool ShowHandles();

// Reads ProgramDir + "VOK_USER.CFG" into DoorConfig. A number line that is
// not a number is run-time error 106.
void ReadConfig();

// Reads the configuration from the bytes of the file.
void ParseConfig(std::string_view text);
