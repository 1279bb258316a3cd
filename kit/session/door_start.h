// Kit start-up: the kit's initialisation at program load and DoorStart, which
// finds the board, reads its configuration and drop files, opens the link
// and puts the kit's text device on standard output.
#pragma once

#include <string>
#include <string_view>

#include "kit/core/kit_dirs.h"

struct DoorStartState {
  bool BbsDetected = false;     // DetectBbs found a compatible Remote Access board
  // A board adapter, installed by the program's entry before DoorStart (the
  // kit knows no adapter by name). DetectBbs asks it first: true when the
  // session is another board's, whose drop file it has read into the images,
  // the port and the node (or ended the program with a message); false leaves
  // the session to the Remote Access board as without an adapter.
  bool (*FindAdapterSession)() = nullptr;
  std::string SessionSearchNote;  // what FindAdapterSession looked for besides CONFIG.RA,
                                  //   said when no board is found
  String RaExitInfoPath;        // the EXITINFO.BBS an adapter found named for the Remote
                                //   Access session (full path); empty for the board's own
};

extern DoorStartState DoorStartInfo;

void ResetDoorStart();

// Called once by the door, first thing: ends the program with exit code 0
// when no usable board is found or EXITINFO.BBS cannot be read.
void DoorStart();

// Finds CONFIG.RA and reads the configuration; halts with " \xfe No BBS
// system detected, halting !" or " \xfe Incompatible Remote Access version".
void DetectBbs();

// Whether name exists in the current directory, else in the directory the
// environment variable names.
bool FindBbsFile(std::string_view name, std::string_view variable);

// Opens the caller's link: in remote mode, the port from DORINFO1.DEF (COM1
// when there was none) and the FOSSIL initialisation.
void OpenLink();
