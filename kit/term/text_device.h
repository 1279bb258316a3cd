// The door text device: standard output (std::cout) of the door and the kit.
//
// From program load std::cout writes to the console's own channel
// (LocalOutput: the local screen only). InstallDoorDevice replaces it with
// the door text device: a 128-byte buffer whose every full buffer, and the
// end of every write, is processed as one piece by DeviceWriteBuffer —
// centring, colour codes (colour_codes), macro codes (macro_codes), then the
// caller's run buffer (caller_run) in front of the link, and the local
// screen through the local AVATAR and ANSI interpreters.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/pstring.h"

struct TextDeviceState {
  String StopKeys;               // keys that stop the output; NUL in front once stopped
  bool Installed = false;        // the door text device is standard output
};

extern TextDeviceState TextDevice;

// Empties the stop keys (the device stays as it is).
void ResetTextDevice();

// At program load: std::cout shows on the local screen only.
void InstallLocalOutput();
// Called once by DoorStart after the link is open.
void InstallDoorDevice();
// The exit handler's step: standard output back to the console's channel.
void RestoreLocalOutput();
// True while the door text device is standard output.
bool DoorDeviceInstalled();

// Writes bytes to the local screen only (the console's own channel).
void WriteLocalOutput(std::string_view bytes);

// Processes one piece of output (re-entrant: a write made while a piece is
// processed is processed nested inside it).
void DeviceWriteBuffer(std::string_view piece);

// Stop keys of the output in progress.
void SetStopKeys(std::string_view keys);
// True once a stop key came (it stays readable), or, without stop keys,
// when any key is waiting.
bool CheckStop();
// Waits for the stop, reads the stop key, throws away what the caller has
// not received yet and ends the stop.
char AcknowledgeStop();
