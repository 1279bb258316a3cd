// The local AVATAR interpreter: the first stage of the local replay of what
// the caller is sent. It collects AVATAR sequences from the output, executes
// them on the local screen, forwards them to the caller, and lets every other
// byte through to the expansion. The text device hands it the commands only
// where the caller's terminal takes them: AVATAR callers, and the form feed of
// a plain terminal; for an ANSI caller ^L, ^V and ^Y are glyphs.
#pragma once

#include <cstdint>

#include "util/pstring.h"

struct LocalAvatarState {
  String AvatarSequence;          // the sequence being collected, from its first byte
  bool RepeatingPattern = false;  // a ^V^Y pattern is being written through the device
};

extern LocalAvatarState LocalAvatar;

void ResetLocalAvatar();

// The bytes that go on to the expansion: none while a sequence is collected
// or has just been executed, else b itself, or the bytes of a sequence that
// is not AVATAR after all (two for an unknown ^V command, three for a ^V^Y
// pattern that could never fit the sequence).
String AvatarStage(std::uint8_t b);

// The lowest row the local interpreters use: 25 with the status bar off
// (page 10, or no page), 23 while the bar shows.
int LocalRowLimit();
