// The frame pacer: a byte-rate cap and the line's backlog, in ticks.
#include "kit/session/frame_pacer.h"

#include <algorithm>
#include <cmath>

#include "kit/session/key_input.h"
#include "kit/term/link.h"
#include "platform/host.h"
#include "util/ticks.h"

FramePacerState FramePacer;

namespace {

constexpr unsigned kLookMs = 10;  // between two looks at the connection's count

// Less than this may still be queued when a frame is drawn: one frame (the
// last one drawn; before any, nothing at all).
std::size_t FrameRoom() { return std::max<std::size_t>(FramePacer.lastFrame, 1); }

// The time since the last look pays for bytes at the cap's rate; unused
// time is not saved up.
void Repay() {
  FramePacerState& p = FramePacer;
  const std::uint32_t now = host::CurrentClock().Ticks();
  if (p.capRate > 0 && now > p.since) p.debt = std::max(0.0, p.debt - (now - p.since) * p.capRate / kTicksPerSecond);
  p.since = now;
}

// The frame's bytes sent since the last charge go on the debt, each part as
// it is sent, so that the time the line takes for the rest of the frame pays
// for them.
void Charge() {
  Repay();
  FramePacer.debt += static_cast<double>(RemoteLink.bytesSent - FramePacer.charged);
  FramePacer.charged = RemoteLink.bytesSent;
}

// Hands what is drawn to the line and waits until the line has carried it,
// by its speed, and the connection holds no more than 10 ms of it; true when
// a key came meanwhile. The connection's count is looked at every 10 ms (a
// socket pair's counts what its buffers take, far more than the bytes), five
// times at most in a frame: for a caller who has stopped reading the rest of
// the frame goes by the line's speed alone, and no further frame is drawn
// while it is queued.
bool KeyBeforePartTaken() {
  FramePacerState& p = FramePacer;
  FlushLinkOutput();
  for (;;) {
    unsigned ms = kLookMs;
    if (const std::size_t left = LineBacklog(); left > 0)
      ms = static_cast<unsigned>(std::ceil(static_cast<double>(left) * 1000.0 / p.lineRate));
    else if (p.looksLeft == 0 || LinkQueuedOutput() <= p.lineRate / 100)
      return false;
    else
      --p.looksLeft;
    if (DoorDelayExactUntilKey(ms)) return true;
  }
}

}  // namespace

void StartFramePacing() {
  FramePacerState& p = FramePacer;
  p = FramePacerState{};
  p.lineRate = LineBytesPerSecond();
  p.capRate = p.lineRate / 2.0;
  p.since = host::CurrentClock().Ticks();
  p.inParts = p.lineRate != 0 && p.lineRate < kMaxFrameBytes * 1000 / kWholeFrameMs;
}

bool KeyBeforeNextFrame() {
  FramePacerState& p = FramePacer;
  if (p.lineRate == 0 || p.firstFrame) return false;
  int looks = kCountLooks;
  for (;;) {
    Repay();
    double ms = 0;
    if (p.debt > p.capRate / 10.0) ms = (p.debt - p.capRate / 10.0) * 1000.0 / p.capRate;
    const std::size_t backlog = LineBacklog(), room = FrameRoom();
    if (backlog >= room) ms = std::max(ms, static_cast<double>(backlog - room + 1) * 1000.0 / p.lineRate);
    if (ms <= 0) {
      FlushLinkOutput();
      if (LinkQueuedOutput() < room) return false;
      ms = looks > 0 ? kLookMs : kTickMs;  // the connection still holds the frame before
      if (looks > 0) --looks;
    }
    if (DoorDelayExactUntilKey(static_cast<unsigned>(std::ceil(ms)))) return true;
  }
}

void BeginFrame() {
  FramePacerState& p = FramePacer;
  p.firstFrame = false;
  p.frameTick = host::CurrentClock().Ticks();
  FlushLinkOutput();
  p.frameStart = RemoteLink.bytesSent;
  p.charged = RemoteLink.bytesSent;
  p.looksLeft = 5;
}

bool KeyBetweenFrameParts() {
  if (!FramePacer.inParts) return false;
  Charge();
  return KeyBeforePartTaken();
}

void EndFrame() {
  FramePacer.lastFrame = RemoteLink.bytesSent - FramePacer.frameStart;
  Charge();
}

bool KeyDuringFrameWait(unsigned ms) {
  const std::uint32_t due = FramePacer.frameTick + TicksForMs(ms);
  const std::uint32_t now = host::CurrentClock().Ticks();
  return DoorDelayUntilKey(now >= due ? 0 : (due - now) * kTickMs);
}
