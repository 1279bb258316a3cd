// Whether the caller's terminal shows UTF-8, asked of the terminal itself at
// start-up when nothing else says: the port's setting names no character
// set (no utf8: or cp437: in FOSSIL_COM<n>), the command line gave no
// --utf8, and no board's drop file tells of the session's terminal.
//
// An ANSI terminal is sent a test character at a known place, ä, whose UTF-8
// is two bytes and which is one column wide everywhere, then ESC [ 6 n. A
// UTF-8 terminal reports its cursor one column on; a CP437 (or Latin-1)
// terminal draws the two bytes as two characters and reports it two on. A
// board that converts the door's CP437 output for a UTF-8 caller draws two
// characters as well, and the door rightly goes on in CP437. The character
// is overwritten in the same output, so the caller sees nothing of it.
//
// The answer is awaited at most kCharsetAnswerMs, and on a line of a known
// rate as long again as the question and its answer take at that rate (a
// second more at 300 baud); keys the caller types meanwhile are decoded and
// queued as ever. AVATAR and plain terminals are
// not asked (they may not answer), nor is anyone in a local session.
#pragma once

#include <cstdint>

enum class TerminalAnswer : std::uint8_t {
  kUtf8,     // the cursor moved one column
  kNotUtf8,  // it moved two or three
  kNone,     // no answer in time, or one that tells neither
};

inline constexpr unsigned kCharsetAnswerMs = 500;

// The row the test character is written in. A report of row 1 would read
// as the key xterm sends the same bytes for (ESC [ 1 ; 2 R, Shift-F3) when
// it came too late.
inline constexpr int kCharsetTestRow = 2;

// Sends the test to the caller and waits for the report.
TerminalAnswer AskTerminalCharset();

// Start-up, once the link is open and the caller's emulation is known: when
// nothing has said, asks an ANSI caller's terminal, and switches the link to
// UTF-8 when it shows UTF-8. No answer keeps CP437.
void FindCallerCharset();
