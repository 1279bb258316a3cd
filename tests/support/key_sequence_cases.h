// Byte runs as terminals send them and the PC keys they stand for: one table
// for both decoders of keys, the caller's (kit/session/key_input.cpp) and the
// sysop's (platform/linux_terminal.cpp), which share the key table of
// util/key_sequences.h. Each decoder's tests run every case through it.
#pragma once

#include <string>

namespace key_cases {

using namespace std::string_literals;

// The extended key with scan code s, as PC key bytes.
inline std::string X(unsigned s) { return "\0"s + static_cast<char>(s); }

struct Case {
  const char* name;
  std::string sent;  // what the terminal sends, in one piece
  std::string keys;  // the PC key bytes, the same from both decoders
};

inline const Case kShared[] = {
    {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", X(0x48) + X(0x50) + X(0x4D) + X(0x4B)},
    {"application cursor keys", "\x1bOA\x1bOB\x1bOC\x1bOD", X(0x48) + X(0x50) + X(0x4D) + X(0x4B)},
    {"Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", X(0x47) + X(0x4F) + X(0x47) + X(0x4F)},
    {"editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
     X(0x47) + X(0x52) + X(0x53) + X(0x4F) + X(0x49) + X(0x51) + X(0x47) + X(0x4F)},
    {"older End PgUp PgDn Ins", "\x1b[K\x1b[V\x1b[U\x1b[@", X(0x4F) + X(0x49) + X(0x51) + X(0x52)},
    {"Shift-Tab", "\x1b[Z", X(0x0F)},
    {"F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", X(0x3B) + X(0x3C) + X(0x3D) + X(0x3E) + X(0x3F)},
    {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", X(0x40) + X(0x41) + X(0x42) + X(0x43) + X(0x44)},
    {"F11 F12", "\x1b[23~\x1b[24~", X(0x85) + X(0x86)},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", X(0x3B) + X(0x3C) + X(0x3D) + X(0x3E)},
    {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     X(0x3B) + X(0x3C) + X(0x3D) + X(0x3E) + X(0x3F)},
    {"Ctrl cursor keys", "\x1b[1;5D\x1b[1;5C\x1b[1;5A\x1b[1;5B", X(0x73) + X(0x74) + X(0x8D) + X(0x91)},
    {"Alt cursor keys", "\x1b[1;3D\x1b[1;3C\x1b[1;3A\x1b[1;3B", X(0x9B) + X(0x9D) + X(0x98) + X(0xA0)},
    {"Shift cursor keys are the keys", "\x1b[1;2A\x1b[1;2D", X(0x48) + X(0x4B)},
    {"Ctrl Home End", "\x1b[1;5H\x1b[1;5F", X(0x77) + X(0x75)},
    {"modified editing keys", "\x1b[3;5~\x1b[2;5~\x1b[5;3~\x1b[6;5~\x1b[3;2~",
     X(0x93) + X(0x92) + X(0x99) + X(0x76) + X(0x53)},
    {"modified function keys", "\x1b[15;2~\x1b[17;5~\x1b[21;3~\x1b[24;5~\x1b[23;2~",
     X(0x58) + X(0x63) + X(0x71) + X(0x8A) + X(0x87)},
    {"modified F1-F4", "\x1b[1;5P\x1b[1;3S\x1b[1;2Q", X(0x5E) + X(0x6B) + X(0x55)},
    {"older modifier alone", "\x1bO5P\x1b[5D", X(0x5E) + X(0x73)},
    {"Alt wins over Ctrl; Meta adds nothing", "\x1b[1;7C\x1b[1;9C\x1b[1;13D", X(0x9D) + X(0x4D) + X(0x73)},
    {"rxvt Ctrl and Shift forms", "\x1bOa\x1bOd\x1b[2^\x1b[c", X(0x8D) + X(0x73) + X(0x92) + X(0x4D)},
    {"text around keys", "a\x1b[Ab", "a" + X(0x48) + "b"},
    // Complete sequences of no PC key are dropped whole, never leaking bytes.
    {"unknown keys dropped whole", "\x1b[25~\x1b[16~a\x1b[22~\x1b[99x\x1bOxb", "ab"},
    {"private and intermediate bytes", "\x1b[?1h\x1b[1 q\x1b[>5;2Ac", "c"},
    {"a third number or a modifier out of range", "\x1b[1;5;7C\x1b[1;17C\x1b[2;5Cd", "d"},
    {"Linux console past F5", "\x1b[[F\x1b[[ae", "e"},
    {"more than a key can send", "\x1b[99999999999999999999~f", "f"},
    // What terminals send for the Backspace key.
    {"DEL is Backspace", "\x7f", "\b"},
    {"Backspace as BS", "\b", "\b"},
};

// A sequence whose rest comes after a gap: each decoder waits as long as it
// does, and what an unfinished sequence becomes is its own. The caller's is
// kept for a second after its last byte, then dropped; the sysop's terminal
// sends a key in one piece, so its decoder gives up after 50 ms and the
// bytes stand as typed.
struct GapCase {
  const char* name;
  std::string first;
  unsigned gapMs;
  std::string later;
  std::string callerKeys, sysopKeys;
};

inline const GapCase kGaps[] = {
    {"half a second", "\x1b[1;5", 500, "C", X(0x74), "\x1b[1;5C"},
    {"over a second", "\x1b[1", 1100, "A", "A", "\x1b[1A"},
};

}  // namespace key_cases
