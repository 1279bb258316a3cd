// The local AVATAR interpreter: the first stage of the local replay of what
// the caller is sent. It collects AVATAR sequences from the output, executes
// them on the local screen, forwards them to the caller, and lets every other
// byte through to the expansion. The commands act only where the caller's
// terminal takes them: for AVATAR callers, and the form feed of a plain
// terminal. For any other caller a ^V or ^Y sequence is still collected
// whole, so that none of its bytes is taken for a macro or colour code, and
// goes on as it was, the PC's glyphs on the local screen; an ANSI caller's
// ^L is a glyph too.
#pragma once

#include <cstdint>

#include "util/pstring.h"

struct LocalAvatarState {
  String AvatarSequence;          // the sequence being collected, from its first byte
  bool acts = true;               // it is executed locally when complete (else passed on as it is)
  bool RepeatingPattern = false;  // a ^V^Y pattern is being written through the device
};

extern LocalAvatarState LocalAvatar;

void ResetLocalAvatar();

// What one byte gives: the bytes that go on to the expansion, and those that
// go on as they are, unexpanded (a complete sequence that does not act).
struct AvatarOutput {
  String expand;
  String asIs;
};

// A sequence's first byte (^L, ^V or ^Y) starts it; acts says whether it is
// executed locally and forwarded when complete, or passed on whole as it is.
// The result holds nothing while a sequence is collected or has just been
// executed; else b itself to expand, or the bytes of a sequence that is not
// AVATAR after all (two for an unknown ^V command, three for a ^V^Y pattern
// that could never fit the sequence), or a whole sequence as it is.
AvatarOutput AvatarStage(std::uint8_t b, bool acts = true);

// The lowest row the local interpreters use: 25 with the status bar off
// (page 10, or no page), 23 while the bar shows.
int LocalRowLimit();
