// Key input: the local keyboard and the caller's link through two queues.
//
// Every key the door reads passes through here. A poll reads at most one
// local key and one byte or sequence from the caller, turns the caller's
// terminal sequences into the same extended keys the local keyboard gives
// (NUL, then the PC scan code), lets the sysop's F1-F10 switch status-bar
// pages, and runs the session clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/key_sequences.h"
#include "util/pc_keys.h"
#include "util/pstring.h"

using InactivityHook = bool (*)(std::uint16_t minutes);

// Where the caller's terminal said its cursor stands: its answer ESC [ row ;
// col R to ESC [ 6 n, which is no key.
struct CursorReport {
  int row = 0, col = 0;
  bool operator==(const CursorReport&) const = default;
};

// A key queue is fed only while it holds fewer bytes than this.
inline constexpr std::size_t kKeyQueueFeedLimit = 250;

struct KeyInputState {
  PString<255> LocalKeyQueue;          // local keys, oldest first
  PString<255> RemoteKeyQueue;         // decoded caller keys, oldest first
  bool RemotePairPending = false;      // next read takes the code byte of a caller's pair
  bool LastKeyWasLocal = false;        // where the last key read came from
  std::uint16_t InactivitySince = 0;   // SessionClock.CountedTicks at the last key
  std::uint16_t InactivityMark = 0;    // InactivityTicks() at the last handler call
  InactivityHook InactivityHandler = nullptr;
  bool lastRemoteWasCr = false;        // drops the LF or NUL of a caller's CR LF / CR NUL
  KeySequence remoteSequence;          // the caller's escape sequence being read, after its ESC
  std::uint32_t remoteSequenceTick = 0;  // tick of its last byte
  std::uint32_t waitUntil = 0;         // tick at which the delay in progress ends; 0 none
  std::optional<CursorReport> cursorReport;  // the caller's terminal's last cursor position report
};

extern KeyInputState KeyInput;

void ResetKeyInput();

// Registers what must run before every wait of ReleaseTimeSlice: the local
// screen is presented and the caller's pending output handed to the
// connection, so nothing shown waits behind a sleeping door; and the
// deadline a wait ends for (KeyInputDeadline). DoorStart calls it once;
// calling it again adds nothing.
void InitKeyInput();

// Ticks without a key, as the session clock has counted them.
std::uint16_t InactivityTicks();
// Counts inactivity from now, as after a key (a program run costs none).
void RestartInactivity();

// One poll of both sides; true when a key is queued.
bool DoorKeyPressed();
// Waits for a key and returns its first byte (an extended key on two calls).
char DoorReadKey();
// Reads keys until one in allowed comes; extended keys are dropped.
char DoorReadKeyIn(std::string_view allowed);
void DoorFlushKeys();
// Waits ms milliseconds on the tick count, keeping the session alive.
void DoorDelay(unsigned ms);
// DoorDelay that gives way to the keys: true as soon as a key comes during
// the wait, false when the time is up. A key already queued when it begins
// does not end it (the wait is then DoorDelay's).
bool DoorDelayUntilKey(unsigned ms);
// DoorDelayUntilKey timed on the clock's part of a tick rather than in
// whole ticks, for waits shorter than a tick (what a line still carries).
bool DoorDelayExactUntilKey(unsigned ms);

// Key input's next deadline as a wait's deadline source: the end of the
// delay in progress, the tick at which an open sequence from the caller is
// given up, or the tick at which the inactivity check next calls its
// handler.
std::uint32_t KeyInputDeadline();

// Puts a key back at the front of the queue it came from (the text device's
// stop keys).
void PutBackKey(char k, bool local);

// The handler DoorStart installs: warns at 3 minutes, disconnects at 4.
bool DefaultInactivityHandler(std::uint16_t minutes);

// Decodes one byte from the caller (with what follows it on the link) into
// RemoteKeyQueue. An escape sequence whose rest has not come yet stays open,
// and the next bytes go on with it. A cursor position report is no key: it
// goes to KeyInput.cursorReport (one of row 1 reads as the key xterm sends
// the same bytes for, ESC [ 1 ; 2 R Shift-F3). Exposed for tests of the
// decoding table.
void DecodeRemoteByte(std::uint8_t b);

// Ticks after the last byte of an unfinished escape sequence from the
// caller at which the sequence is given up and its bytes dropped: the first
// whole count past one second.
inline constexpr std::uint32_t kRemoteSequenceGiveUpTicks = 19;
