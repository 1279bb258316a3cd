// Key input and the caller's key decoding.
#include "kit/session/key_input.h"

#include <iostream>

#include "kit/core/console.h"
#include "kit/core/multitasker.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/services/language.h"
#include "kit/services/log.h"
#include "kit/session/session_clock.h"
#include "kit/session/status_bar.h"
#include "kit/term/link.h"
#include "platform/host.h"
#include "util/ticks.h"

KeyInputState KeyInput;

void ResetKeyInput() { KeyInput = KeyInputState{}; }

namespace {

void PresentBeforeWait() { console::Present(true); }

constexpr std::size_t kQueueFeedLimit = 250;   // a queue is fed only below this
constexpr std::size_t kMaxCsiParams = 16;      // parameter bytes kept of one sequence
constexpr int kFollowerPolls = 10;             // 10 waits of 10 ms: 100 ms

void QueueRemote(std::string_view keys) { KeyInput.RemoteKeyQueue += keys; }

void QueueExtended(std::uint8_t code) {
  char pair[2] = {'\0', static_cast<char>(code)};
  QueueRemote(std::string_view(pair, 2));
}

// Waits up to 100 ms for the next byte from the caller: up to ten delays of
// 10 ms, the link polled before each and once more after the last. A plain
// delay rather than a wait on input, so that a key waiting on the local
// keyboard cannot cut the 100 ms short.
bool NextByteWithin100ms(std::uint8_t& b) {
  for (int i = 0; i <= kFollowerPolls; ++i) {
    if (CharWaiting()) {
      b = ReceiveChar();
      return true;
    }
    if (i == kFollowerPolls) break;
    FlushLinkOutput();
    host::CurrentClock().SleepMs(10);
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

bool IsParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }     // 0-9 : ; < = > ?
bool IsIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The first number of a parameter string ("11" of "11;2"), or -1.
int FirstParameter(std::string_view params) {
  int n = -1;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = (n < 0 ? 0 : n) * 10 + (c - '0');
    if (n > 999) return -1;
  }
  return n;
}

// The key of a complete ESC [ sequence, or -1.
int CsiKey(std::string_view params, std::uint8_t final) {
  const char f = static_cast<char>(final);
  if (params.find_first_not_of("0123456789;") != std::string_view::npos) return -1;
  if (f == '~') {
    const int n = FirstParameter(params);
    return n < 0 ? -1 : TildeKey(n);
  }
  if (params.empty()) return FinalKey(f);
  if (f >= 'A' && f <= 'D') {
    // Modified cursor keys: ESC [ 1 ; 5 C is Ctrl-Right, other modifiers
    // give the plain key.
    const bool ctrl = params.size() >= 2 && params.substr(params.size() - 2) == ";5";
    if (ctrl && f == 'C') return scan::kCtrlRight;
    if (ctrl && f == 'D') return scan::kCtrlLeft;
    return FinalKey(f);
  }
  if (f == 'H' || f == 'F') return FinalKey(f);
  return -1;
}

// ESC [ has been read: parameter bytes, intermediate bytes and one final
// byte make one sequence. A known sequence becomes its extended key; an
// unknown complete one is dropped whole. A byte that cannot belong to a
// sequence (a control byte, DEL, a byte above 0x7E) ends it as raw bytes:
// ESC, "[", what came between, and that byte.
void DecodeCsi() {
  PString<kMaxCsiParams> params;
  std::uint8_t b;
  for (;;) {
    b = NextByteUnbounded();
    if (IsParameterByte(b)) {
      params.push_back(static_cast<char>(b));  // the excess of a long one is dropped
    } else if (!IsIntermediateByte(b)) {
      break;
    }
  }
  if (!IsFinalByte(b)) {
    QueueRemote("\x1b[");
    QueueRemote(params);
    char c = static_cast<char>(b);
    QueueRemote(std::string_view(&c, 1));
    return;
  }
  const int key = CsiKey(params, b);
  if (key >= 0) QueueExtended(static_cast<std::uint8_t>(key));
}

// ESC O has been read: ESC O P-S are F1-F4, ESC O A-D, H and F the cursor
// keys, Home and End; other final bytes are dropped, anything else is raw.
void DecodeSs3() {
  std::uint8_t y;
  if (!NextByteWithin100ms(y)) {
    QueueRemote("\x1b" "O");
    return;
  }
  if (!IsFinalByte(y)) {
    char raw[3] = {'\x1b', 'O', static_cast<char>(y)};
    QueueRemote(std::string_view(raw, 3));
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

void InitKeyInput() {
  AddPreWaitHook(PresentBeforeWait);
  AddPreWaitHook(FlushLinkOutput);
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
    // One status request per poll: the driver may wait a little when asked
    // twice in a row while output is pending.
    if (!CharWaiting())
      KeyInput.lastRemoteWasCr = false;  // the LF or NUL of CR LF comes with its CR
    else if (KeyInput.RemoteKeyQueue.size() < kQueueFeedLimit)
      DecodeRemoteByte(ReceiveChar());
  }
  bool result = !KeyInput.LocalKeyQueue.empty() || !KeyInput.RemoteKeyQueue.empty();
  if (result) KeyInput.InactivityTicks = KeyInput.InactivityMark = 0;
  if (static_cast<std::uint16_t>(KeyInput.InactivityTicks - KeyInput.InactivityMark) > kTicksPerMinute) {
    KeyInput.InactivityMark = KeyInput.InactivityTicks;
    if (KeyInput.InactivityHandler &&
        KeyInput.InactivityHandler(static_cast<std::uint16_t>(KeyInput.InactivityTicks / kTicksPerMinute))) {
      LimitEndingOutput();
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
  std::uint32_t ticks = TicksForMs(ms);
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
    LimitEndingOutput();  // the session ends: the farewell gets a bounded time
    std::cout << LangText(66) << "\x07\r\n" << std::flush;
    WaitOutputSent();
    return true;
  }
  return false;
}
