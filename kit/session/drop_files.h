// The drop files the board leaves for the door: EXITINFO.BBS (kept in memory
// as the ExitInfo image), DORINFO1.DEF and UserOn.BBS.
#pragma once

#include <cstdint>

#include "kit/core/board_images.h"
#include "util/pstring.h"
#include "util/small_records.h"

struct DropFilesState {
  bool DorInfoRead = false;      // DORINFO1.DEF opened and gave the port
  bool UserOnFound = false;      // start-up found the caller's UserOn.BBS record
  std::int32_t UserOnRecNo = 0;  // its position in UserOn.BBS, from 0
  UserOnRecord UserOn;           // the record as found at start-up
  // What another board's drop file gave that the images have no room for
  // (set by a board adapter; 0 and empty in a Remote Access session).
  std::uint32_t ConnectSpeed = 0;  // the call's speed (the image holds at most 65535)
  String BoardName;                // the board's (or its software's) name
  String SysopName;
};

extern DropFilesState DropFiles;

void ResetDropFiles();

// Reads EXITINFO.BBS (KitDirs.ExitInfoPath) into the image; a file that does
// not open ends the program with exit code 0 after a message. An adapter's
// session (Session.AdapterSession) has none: the image is kept.
void ReadExitInfo();

// Writes the image back over the first 2363 bytes of EXITINFO.BBS, in place
// and flushed to disk; a longer file keeps its tail, a shorter one grows.
// Without an image read, or when the file does not open, ends the program
// with exit code 0 (after a message in the second case). An adapter's
// session writes nothing.
void WriteExitInfo();

// Reads the port from DORINFO1.DEF and finds the caller's UserOn.BBS record,
// which sets NodeNumber and NodeKnown.
void ReadDorInfo();

// Puts the caller's current name, handle and city into the caller's
// UserOn.BBS record, if that record still belongs to the caller.
void UpdateUserOn();
