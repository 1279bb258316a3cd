// The macro half's pass-through test, kept beside ExpandMacroChar's rules
// (macro_codes.cpp): it must say true only where ExpandMacroChar returns the
// character itself and does nothing else.
#include "kit/term/macros.h"

#include "kit/term/macro_codes.h"

bool MacroPassesThrough(char c) {
  const MacroCodesState& m = MacroCodes;
  if (m.fileNameCollecting || m.commandCollecting || m.hexColourCollecting ||
      m.textNumberCollecting || m.MacroPending != 0)
    return false;
  switch (c) {
    case 0x01: case kMacroF: case 0x07: case kMacroK: case 0x17: case 0x18: case 0x1A:
      return false;  // ^A, ^F, ^G, ^K, ^W, ^X, ^Z act
    default:
      return true;
  }
}
