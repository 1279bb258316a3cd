// What the output layer asks of the layers above it, as one table of
// callbacks.
//
// The term layer (the text device, the colour and macro codes, the remote
// sequences) never includes the services or the session. Where it needs
// them (a key poll between pieces of output, a language text, a display file
// or a command that a macro code starts, the messages shown after a clear
// screen) it calls through TermHooks. The session installs its procedures
// at start-up (InstallSessionHooks); a test installs fakes. Every entry of
// the reset table does nothing and answers "nothing there", so the output
// layer works alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/pstring.h"

struct TermCallbacks {
  // Keys. KeyPressed is one poll of both sides (it may run the session
  // clock); ReadKey waits for a key; ReadKeyIn reads until one of allowed
  // comes; PutBackKey returns a key to the front of the queue it came from.
  bool (*KeyPressed)();
  char (*ReadKey)();
  char (*ReadKeyIn)(std::string_view allowed);
  void (*PutBackKey)(char key);
  // Throws away every key waiting in both queues.
  void (*FlushKeys)();
  // Waits ms milliseconds keeping the session alive.
  void (*Delay)(unsigned ms);

  // The board's words: text n of the caller's language, the language's
  // name, a MM-DD-YY date in the caller's style (0) or style 1-4, and a flag
  // byte as eight "X"/"-" characters.
  String (*LangText)(std::uint16_t n);
  String (*LanguageName)();
  String (*FormatDate)(std::string_view date, std::uint8_t style);
  String (*FlagText)(std::uint8_t flags);

  // What the macro codes read from the board: a word of MsgInfo.Bbs (0 the
  // messages, 1 the lowest number, 2 the highest; "0" when the file does not
  // open), the user count, and a group's name from FGROUPS.RA or MGROUPS.RA.
  String (*MessageBaseInfo)(int which);
  String (*UserCount)();
  String (*GroupName)(std::string_view file, std::uint16_t group);

  // What the macro codes start: the display file ^K! names (as a nested
  // display when one is in progress) and the command of ^X.
  void (*ShowFile)(std::string_view name);
  void (*RunCommand)(std::string_view command);

  // After a clear screen: the messages other nodes left for this one.
  void (*AfterClearScreen)();
  // The status bar's page n as ShowStatusBar takes it (a screen restore).
  void (*ShowStatusBar)(std::uint8_t n);
};

extern TermCallbacks TermHooks;

// Every entry back to its inert default.
void ResetTermHooks();
