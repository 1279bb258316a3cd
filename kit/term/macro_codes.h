// The board's text macro codes: the macro half of the text device's
// ExpandChar. ^F and ^K codes become information about the caller and the
// system; ^A, ^G, ^W, ^X and ^Z act instead of being shown; ^K[, ^K], ^K!
// and ^X collect what follows them.
//
// The state persists between pieces and between writes, so a code may be
// split across writes, and it is shared by nested output (a display file
// that ^K! starts runs its own text through here).
#pragma once

#include <cstdint>

#include "util/pstring.h"

constexpr char kMacroF = 0x06;  // ^F
constexpr char kMacroK = 0x0B;  // ^K

struct MacroCodesState {
  char MacroPending = 0;              // 0, or the prefix (^F or ^K) whose letter comes next
  PString<2> HexColourBuffer;         // the hexadecimal digits after ^K[
  bool hexColourCollecting = false;
  PString<3> TextNumberBuffer;        // the digits after ^K]
  bool textNumberCollecting = false;
  PString<80> FileNameBuffer;         // the display file after ^K!, up to "|"
  bool fileNameCollecting = false;
  bool fileNameOverflow = false;      // more than 80 characters came: the name is dropped
  PString<80> CommandBuffer;          // the command after ^X, up to "|"
  bool commandCollecting = false;
  bool commandOverflow = false;       // more than 80 characters came: the command is dropped
  // Set around text that other callers wrote (node messages): ^X, ^K! and
  // ^KX are dropped while it is on; colour and information codes still work.
  bool untrustedText = false;
};

extern MacroCodesState MacroCodes;

void ResetMacroCodes();

// The text that replaces one output character the colour codes did not take.
// Anything it sends to the caller goes through SendToCaller or standard
// output (text_device.h), so that it stays in order with the text around it.
String ExpandMacroChar(char c);

// The text a macro code (prefix ^F or ^K, then its letter) yields, for
// measuring a centred line only: a code that acts yields "" and does not act.
String MacroMeasureText(char prefix, char letter);

// True when ExpandMacroChar(c) would return c itself and do nothing else (no
// code pending or collecting, c not a control character it acts on): the
// text device then skips the call, the one cost on every output byte.
bool MacroPassesThrough(char c);

// Around text that other callers wrote: on, ^X, ^K! and ^KX are dropped;
// off again, a code the text left unfinished is dropped too, so that it
// cannot join the text that follows.
void SetUntrustedText(bool on);

// The text of one code: act says whether codes that act (hang up, start
// collecting, clear to end of line) do so.
String MacroCodeText(char prefix, char letter, bool act);

// Caller-controlled text made safe for the output: bytes below 32 and 127
// removed, so that it never reaches either screen as terminal controls.
String CallerText(std::string_view text);
