// The board's configuration files, CONFIG.RA and MODEM.RA, read once into
// images that the rest of the kit reads field by field.
#pragma once

#include "kit/core/board_images.h"
#include "util/pstring.h"


struct RaConfigState {
  String BbsDir;              // the board's system directory: empty or ending in a separator
  String ConfigDir;           // where CONFIG.RA was read: StartDir or the RA directory
  bool ConfigLoaded = false;  // CONFIG.RA was read
};

extern RaConfigState RaConfig;

void ResetRaConfig();

// The defaults start-up writes into the cleared CONFIG.RA image: the log in
// the program's directory, a black on light grey bar, a light grey chat mark.
void WriteConfigDefaults();

// Reads CONFIG.RA (StartDir first, then the RA directory) and, for a
// compatible version, MODEM.RA; sets BbsDir, ConfigDir (the directory
// CONFIG.RA was read from) and, on a single-node board, ExitInfoPath.
// Returns false when the configuration is missing or older than version
// 0x200. Messages reach standard output; a read error after an
// open is a run-time error.
bool LoadRaConfig();
