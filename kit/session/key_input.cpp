// Key input and the caller's key decoding.
#include "kit/session/key_input.h"

#include <iostream>

#include "kit/services/language.h"
#include "kit/services/log.h"
#include "kit/session/runtime.h"
#include "kit/session/session_clock.h"
#include "kit/session/session_state.h"
#include "kit/session/status_bar.h"
#include "kit/term/console.h"
#include "kit/term/link.h"
#include "platform/host.h"
#include "util/multitasker.h"

KeyInputState KeyInput;

void ResetKeyInput() { KeyInput = KeyInputState{}; }

namespace {

constexpr std::size_t kQueueFeedLimit = 250;   // a queue is fed only below this
constexpr std::size_t kMaxCsiParams = 16;      // parameter bytes kept of one sequence
constexpr int kFollowerPolls = 10;             // 10 waits of 10 ms: 100 ms

void QueueRemote(std::string_view keys) { KeyInput.RemoteKeyQueue += keys; }

void QueueExtended(std::uint8_t code) {
  char pair[2] = {'\0', static_cast<char>(code)};
  QueueRemote(std::string_view(pair, 2));
}

// Waits up to 100 ms for the next byte from the caller.
bool NextByteWithin100ms(std::uint8_t& b) {
  for (int i = 0; i < kFollowerPolls; ++i) {
    if (CharWaiting()) {
      b = ReceiveChar();
      return true;
    }
    FlushLinkOutput();
    host::CurrentClock().WaitForInput(10);
  }
  if (CharWaiting()) {
    b = ReceiveChar();
    return true;
  }
  return false;
}

// Waits for the next byte from the caller as long as the session lasts: the
// clock runs before each poll, so carrier loss or the end of the caller's
// time ends the wait.
std::uint8_t NextByteUnbounded() {
  for (;;) {
    SessionTick();
    if (CharWaiting()) return ReceiveChar();
    ReleaseTimeSlice();
  }
}

// The "~" forms of ESC [ n ~.
int TildeKey(int n) {
  switch (n) {
    case 1: case 7: return scan::kHome;
    case 2: return scan::kIns;
    case 3: return scan::kDel;
    case 4: case 8: return scan::kEnd;
    case 5: return scan::kPgUp;
    case 6: return scan::kPgDn;
    default: break;
  }
  if (n >= 11 && n <= 15) return scan::kF1 + (n - 11);        // F1-F5
  if (n >= 17 && n <= 21) return scan::kF1 + 5 + (n - 17);    // F6-F10
  return -1;
}

// A final byte of ESC [ ... or ESC O ... as an extended key, or -1.
int FinalKey(char f) {
  switch (f) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'K': return scan::kEnd;
    case 'F': return scan::kEnd;
    case 'V': return scan::kPgUp;
    case 'U': return scan::kPgDn;
    case '@': return scan::kIns;
    case 'Z': return scan::kShiftTab;
    default: return -1;
  }
}

// ESC [ has been read: parameter bytes (digits and ";") and one final byte
// make one sequence. A known sequence becomes its extended key; an unknown
// complete one is dropped whole.
void DecodeCsi() {
  std::string params;
  std::uint8_t b;
  for (;;) {
    b = NextByteUnbounded();
    if ((b >= '0' && b <= '9') || b == ';') {
      if (params.size() < kMaxCsiParams) params += static_cast<char>(b);
      continue;
    }
    break;
  }
  const char f = static_cast<char>(b);
  int key = -1;
  if (f == '~') {
    std::size_t semi = params.find(';');
    std::string first = params.substr(0, semi);
    if (!first.empty() && first.size() <= 3) key = TildeKey(std::stoi(first));
  } else if (params.empty()) {
    key = FinalKey(f);
  } else if (f >= 'A' && f <= 'D') {
    // Modified cursor keys (ESC [ 1 ; 5 C is Ctrl-Right).
    bool ctrl = params.size() >= 2 && params.substr(params.size() - 2) == ";5";
    if (ctrl && f == 'C') key = scan::kCtrlRight;
    else if (ctrl && f == 'D') key = scan::kCtrlLeft;
    else key = FinalKey(f);
  } else if (f == 'H' || f == 'F') {
    key = FinalKey(f);
  }
  if (key >= 0) QueueExtended(static_cast<std::uint8_t>(key));
}

void DecodeSs3() {
  std::uint8_t y;
  if (!NextByteWithin100ms(y)) {
    QueueRemote("\x1b" "O");
    return;
  }
  int key = -1;
  if (y >= 'P' && y <= 'S') key = scan::kF1 + (y - 'P');
  else if (y == 'H' || y == 'F' || (y >= 'A' && y <= 'D')) key = FinalKey(static_cast<char>(y));
  if (key >= 0) QueueExtended(static_cast<std::uint8_t>(key));
}

}  // namespace

void DecodeRemoteByte(std::uint8_t b) {
  // Enter sent as CR LF or CR NUL reads as one CR.
  if (KeyInput.lastRemoteWasCr && (b == 0x0A || b == 0x00)) {
    KeyInput.lastRemoteWasCr = false;
    return;
  }
  KeyInput.lastRemoteWasCr = (b == 0x0D);
  std::uint8_t next;
  switch (b) {
    case 0x00:  // NUL: an extended key pair, if its code byte follows
      if (NextByteWithin100ms(next)) QueueExtended(next);
      return;
    case 0x1B:  // ESC
      if (!NextByteWithin100ms(next)) {
        QueueRemote("\x1b");
      } else if (next == '[') {
        DecodeCsi();
      } else if (next == 'O') {
        DecodeSs3();
      } else {
        char pair[2] = {'\x1b', static_cast<char>(next)};
        QueueRemote(std::string_view(pair, 2));
      }
      return;
    case 0x01: QueueExtended(scan::kCtrlLeft); return;   // ^A
    case 0x03: QueueExtended(scan::kPgDn); return;       // ^C
    case 0x06: QueueExtended(scan::kCtrlRight); return;  // ^F
    case 0x07: QueueExtended(scan::kDel); return;        // ^G
    case 0x12: QueueExtended(scan::kPgUp); return;       // ^R
    case 0x16: QueueExtended(scan::kIns); return;        // ^V
    case 0x7F: QueueExtended(scan::kDel); return;        // DEL
    default: {
      char c = static_cast<char>(b);
      QueueRemote(std::string_view(&c, 1));
      return;
    }
  }
}

bool DoorKeyPressed() {
  if (!Session.KitActive) return console::KeyPressed();
  SessionTick();
  if (console::KeyPressed() && KeyInput.LocalKeyQueue.size() < kQueueFeedLimit) {
    char c = console::ReadKey();
    if (c != '\0') {
      KeyInput.LocalKeyQueue += c;
    } else {
      auto k = static_cast<std::uint8_t>(console::ReadKey());
      if (k >= scan::kF1 && k <= scan::kF10) {
        ShowStatusBar(static_cast<std::uint8_t>(k - 0x30));  // Fn: page n, forced
      } else {
        char pair[2] = {'\0', static_cast<char>(k)};
        KeyInput.LocalKeyQueue += std::string_view(pair, 2);
      }
    }
  }
  if (!Session.LocalMode) {
    FlushLinkOutput();
    if (KeyInput.RemoteKeyQueue.size() < kQueueFeedLimit && CharWaiting())
      DecodeRemoteByte(ReceiveChar());
  }
  bool result = !KeyInput.LocalKeyQueue.empty() || !KeyInput.RemoteKeyQueue.empty();
  if (result) KeyInput.InactivityTicks = KeyInput.InactivityMark = 0;
  if (static_cast<std::uint16_t>(KeyInput.InactivityTicks - KeyInput.InactivityMark) > 1092) {
    KeyInput.InactivityMark = KeyInput.InactivityTicks;
    if (KeyInput.InactivityHandler &&
        KeyInput.InactivityHandler(static_cast<std::uint16_t>(KeyInput.InactivityTicks / 1092))) {
      WriteLog("Keyboard inactivity timeout. User disconnected.");
      SetDtr(false);
      Halt(0);
    }
  }
  return result;
}

char DoorReadKey() {
  if (!Session.KitActive) return console::ReadKey();
  while (!DoorKeyPressed()) ReleaseTimeSlice();
  if ((KeyInput.RemotePairPending && !KeyInput.RemoteKeyQueue.empty()) ||
      KeyInput.LocalKeyQueue.empty()) {
    KeyInput.RemotePairPending = false;
    char c = KeyInput.RemoteKeyQueue[0];
    if (c == '\0' && KeyInput.RemoteKeyQueue.size() > 1) KeyInput.RemotePairPending = true;
    KeyInput.RemoteKeyQueue.erase(0);
    KeyInput.LastKeyWasLocal = false;
    return c;
  }
  char c = KeyInput.LocalKeyQueue[0];
  KeyInput.LocalKeyQueue.erase(0);
  KeyInput.LastKeyWasLocal = true;
  return c;
}

char DoorReadKeyIn(std::string_view allowed) {
  for (;;) {
    char c = DoorReadKey();
    if (c == '\0') DoorReadKey();  // an extended key counts as NUL
    if (allowed.find(c) != std::string_view::npos) return c;
  }
}

void DoorFlushKeys() {
  while (DoorKeyPressed()) DoorReadKey();
}

void DoorDelay(unsigned ms) {
  if (!Session.KitActive) {
    console::Delay(ms);
    return;
  }
  std::uint32_t ticks = (ms + 27) / 55;
  std::uint32_t target = host::CurrentClock().Ticks() + ticks;
  while (host::CurrentClock().Ticks() < target) {
    DoorKeyPressed();
    ReleaseTimeSlice();
  }
}

void PutBackKey(char k, bool local) {
  PString<255>& q = local ? KeyInput.LocalKeyQueue : KeyInput.RemoteKeyQueue;
  q.insert(0, std::string_view(&k, 1));
}

bool DefaultInactivityHandler(std::uint16_t minutes) {
  if (minutes == 3) {
    std::cout << LangText(67) << "\x07\r\n" << std::flush;
    return false;
  }
  if (minutes == 4) {
    std::cout << LangText(66) << "\x07\r\n" << std::flush;
    WaitOutputSent();
    return true;
  }
  return false;
}
