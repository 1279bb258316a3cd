// Key input and the caller's key decoding.
#include "kit/session/key_input.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "kit/core/console.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "kit/services/language.h"
#include "kit/services/log.h"
#include "kit/session/session_clock.h"
#include "kit/session/status_bar.h"
#include "kit/term/link.h"
#include "platform/host.h"
#include "util/number_parse.h"
#include "util/ticks.h"

KeyInputState KeyInput;

void ResetKeyInput() { KeyInput = KeyInputState{}; }

namespace {

void PresentBeforeWait() { console::Present(true); }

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

// The position a complete sequence after ESC reports when it is a cursor
// position report ("[12;40R").
std::optional<CursorReport> CursorReportOf(std::string_view s) {
  if (s.size() < 5 || s.front() != '[' || s.back() != 'R') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  const std::size_t semicolon = s.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  std::optional<int> row = ParseDecimal(s.substr(0, semicolon), 1, 999);
  std::optional<int> col = ParseDecimal(s.substr(semicolon + 1), 1, 999);
  if (!row || !col) return std::nullopt;
  return CursorReport{*row, *col};
}

// An escape sequence from the caller: the bytes after its ESC go through the
// key table one at a time. A known sequence becomes its extended key and an
// unknown complete one is dropped whole (a cursor position report is kept
// in KeyInput.cursorReport). A byte that cannot belong to a
// sequence (a control byte, DEL, a byte above 0x7E) ends it as raw bytes:
// ESC, what came between, and that byte. While the rest has not come, the
// sequence stays open and the polls go on: it is given up (and its bytes
// dropped) a second after its last byte.
void FeedRemoteSequence(std::uint8_t b) {
  KeySequence& seq = KeyInput.remoteSequence;
  KeyInput.remoteSequenceTick = host::CurrentClock().Ticks();
  switch (seq.Feed(b)) {
    case KeyMatch::kMore:
      return;
    case KeyMatch::kKey:
      QueueExtended(seq.key);
      break;
    case KeyMatch::kNoKey:
      if (std::optional<CursorReport> r = CursorReportOf(seq.Bytes())) KeyInput.cursorReport = r;
      break;
    case KeyMatch::kBroken: {
      QueueRemote("\x1b");
      QueueRemote(seq.Bytes());
      char c = static_cast<char>(b);
      QueueRemote(std::string_view(&c, 1));
      break;
    }
  }
  seq.Reset();
}

// Feeds the open sequence what the link already holds of it, without waiting.
void ReadRestOfSequence() {
  while (KeyInput.remoteSequence.Started() && CharWaiting()) FeedRemoteSequence(ReceiveChar());
}

// ESC has been read. ESC [ starts a sequence at once; ESC O is one when a
// further byte comes within 100 ms (ESC O alone stands as typed).
void DecodeEscape() {
  std::uint8_t next;
  if (!NextByteWithin100ms(next)) {
    QueueRemote("\x1b");
    return;
  }
  if (next != '[' && next != 'O') {
    char pair[2] = {'\x1b', static_cast<char>(next)};
    QueueRemote(std::string_view(pair, 2));
    return;
  }
  FeedRemoteSequence(next);
  if (next == 'O') {
    std::uint8_t y;
    if (!NextByteWithin100ms(y)) {
      KeyInput.remoteSequence.Reset();
      QueueRemote("\x1b" "O");
      return;
    }
    FeedRemoteSequence(y);
  }
  ReadRestOfSequence();
}

}  // namespace

void DecodeRemoteByte(std::uint8_t b) {
  if (KeyInput.remoteSequence.Started()) {
    KeyInput.lastRemoteWasCr = false;
    FeedRemoteSequence(b);
    ReadRestOfSequence();
    return;
  }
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
    case 0x1B: DecodeEscape(); return;
    case 0x01: QueueExtended(scan::kCtrlLeft); return;   // ^A
    case 0x03: QueueExtended(scan::kPgDn); return;       // ^C
    case 0x06: QueueExtended(scan::kCtrlRight); return;  // ^F
    case 0x07: QueueExtended(scan::kDel); return;        // ^G
    case 0x12: QueueExtended(scan::kPgUp); return;       // ^R
    case 0x16: QueueExtended(scan::kIns); return;        // ^V
    case 0x7F: QueueRemote("\b"); return;  // DEL: what terminals send for Backspace
    default: {
      char c = static_cast<char>(b);
      QueueRemote(std::string_view(&c, 1));
      return;
    }
  }
}

namespace {

// An open sequence whose rest has not come within the give-up time is
// dropped; the poll calls this when nothing is waiting on the link.
void GiveUpStaleSequence() {
  if (KeyInput.remoteSequence.Started() &&
      host::CurrentClock().Ticks() - KeyInput.remoteSequenceTick >= kRemoteSequenceGiveUpTicks)
    KeyInput.remoteSequence.Reset();
}

}  // namespace

void InitKeyInput() {
  AddPreWaitHook(PresentBeforeWait);
  AddPreWaitHook(FlushLinkOutput);
  AddDeadlineSource(KeyInputDeadline);
}

std::uint16_t InactivityTicks() {
  return static_cast<std::uint16_t>(SessionClock.CountedTicks - KeyInput.InactivitySince);
}

void RestartInactivity() {
  KeyInput.InactivitySince = SessionClock.CountedTicks;
  KeyInput.InactivityMark = 0;
}

bool DoorKeyPressed() {
  if (!Session.KitActive) return console::KeyPressed();
  SessionTick();
  if (console::KeyPressed() && KeyInput.LocalKeyQueue.size() < kKeyQueueFeedLimit) {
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
    // Output is not handed on here: it leaves in blocks, and before every
    // wait. One status request per poll.
    if (!CharWaiting()) {
      KeyInput.lastRemoteWasCr = false;  // the LF or NUL of CR LF comes with its CR
      GiveUpStaleSequence();
    } else if (KeyInput.RemoteKeyQueue.size() < kKeyQueueFeedLimit) {
      DecodeRemoteByte(ReceiveChar());
      // A byte that made no key (the LF of a CR LF, a sequence of no key
      // the kit knows) with more of the caller's bytes behind it in the
      // driver: the next wait only looks, as those bytes wake nothing.
      if (KeyInput.RemoteKeyQueue.empty() && CharWaiting()) host::LimitNextWait(0);
    }
  }
  bool result = !KeyInput.LocalKeyQueue.empty() || !KeyInput.RemoteKeyQueue.empty();
  if (result) RestartInactivity();
  const std::uint16_t idle = InactivityTicks();
  if (static_cast<std::uint16_t>(idle - KeyInput.InactivityMark) > kTicksPerMinute) {
    KeyInput.InactivityMark = idle;
    if (KeyInput.InactivityHandler &&
        KeyInput.InactivityHandler(static_cast<std::uint16_t>(idle / kTicksPerMinute))) {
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

namespace {

// The end of a delay as the waits' deadline while the delay runs; a delay
// nested in it (output of a poll inside the delay) has its own, and the
// outer one's comes back after it, also when the inner ends by a throw.
class DelayDeadline {
 public:
  explicit DelayDeadline(std::uint32_t target) : outer_(KeyInput.waitUntil) {
    KeyInput.waitUntil = target;
  }
  ~DelayDeadline() { KeyInput.waitUntil = outer_; }
  DelayDeadline(const DelayDeadline&) = delete;
  DelayDeadline& operator=(const DelayDeadline&) = delete;

 private:
  std::uint32_t outer_;
};

// Waits until the tick count reaches target; with giveWay, returns true as
// soon as a key comes that was not waiting when the wait began.
bool WaitUntilTick(std::uint32_t target, bool giveWay) {
  host::Clock& clock = host::CurrentClock();
  DelayDeadline deadline(target);
  const bool keyBefore = giveWay && DoorKeyPressed();
  while (clock.Ticks() < target) {
    if (DoorKeyPressed() && giveWay && !keyBefore) return true;
    ReleaseTimeSlice();
  }
  // A key that came during the last wait.
  return giveWay && !keyBefore && DoorKeyPressed();
}

}  // namespace

void DoorDelay(unsigned ms) {
  if (!Session.KitActive) {
    console::Delay(ms);
    return;
  }
  WaitUntilTick(host::CurrentClock().Ticks() + TicksForMs(ms), false);
}

bool DoorDelayUntilKey(unsigned ms) {
  if (!Session.KitActive) {
    console::Delay(ms);
    return false;
  }
  return WaitUntilTick(host::CurrentClock().Ticks() + TicksForMs(ms), true);
}

bool DoorDelayExactUntilKey(unsigned ms) {
  if (!Session.KitActive) {
    console::Delay(ms);
    return false;
  }
  host::Clock& clock = host::CurrentClock();
  const double end = clock.TickTime() + ms * kTicksPerSecond / 1000.0;
  DelayDeadline deadline(static_cast<std::uint32_t>(std::ceil(end)));
  const bool keyBefore = DoorKeyPressed();
  for (double left; (left = end - clock.TickTime()) > 0;) {
    if (DoorKeyPressed() && !keyBefore) return true;
    ReleaseTimeSlice(static_cast<unsigned>(std::ceil(left * 1000.0 / kTicksPerSecond)));
  }
  return !keyBefore && DoorKeyPressed();
}

std::uint32_t KeyInputDeadline() {
  if (!Session.KitActive) return kNoDeadline;
  std::uint32_t due = KeyInput.waitUntil != 0 ? KeyInput.waitUntil : kNoDeadline;
  // An open sequence from the caller is given up in time, before a later
  // byte could join it.
  if (KeyInput.remoteSequence.Started())
    due = std::min(due, KeyInput.remoteSequenceTick + kRemoteSequenceGiveUpTicks);
  if (KeyInput.InactivityHandler && SessionClock.LastTick != 0) {
    // The handler is called once more than a minute of ticks has passed
    // since the last call (or the last key).
    const auto idle = static_cast<std::uint16_t>(InactivityTicks() - KeyInput.InactivityMark);
    const std::uint32_t left = idle > kTicksPerMinute ? 0u : kTicksPerMinute + 1u - idle;
    due = std::min(due, SessionClock.LastTick + left);
  }
  return due;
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
