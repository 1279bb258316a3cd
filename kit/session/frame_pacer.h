// Pacing an animation to the caller's line: the door asks whether a frame
// may go now and waits for the next one here; what the line still carries
// and what the connection holds are the pacer's to know.
//
// The first frame of an animation goes at once, behind whatever the line
// holds (the answer to the key that ended the animation before). Every later
// frame waits until the line has taken what was sent before it: less than a
// frame still queued, by the line's speed and by the connection's count
// (looked at every 10 ms a few times, then once a tick: a socket pair counts
// what its buffers take, far more than the bytes, until the caller has read
// them). The frames together take at most half the line's byte rate from the
// drop file: after a frame of n bytes the next one waits until n bytes at
// that rate have passed. No frame is dropped: on a line too slow for the
// frames the animation runs slower, every frame in its order. On a slow line
// a frame goes in parts, so that a key never waits behind a whole frame. A
// frame's own wait is counted from the tick at which it began, so that its
// parts do not push the animation's ticks back. Every wait gives way to a
// key. A local session has no line and nothing to pace.
#pragma once

#include <cstddef>
#include <cstdint>

struct FramePacerState {
  std::uint32_t lineRate = 0;  // the line's bytes a second; 0: a local session
  double capRate = 0;          // half of it
  double debt = 0;             // bytes sent that the cap has not paid for yet
  std::uint32_t since = 0;     // tick of the last repayment
  std::size_t lastFrame = 0;   // bytes of the last frame drawn
  std::uint32_t frameStart = 0;  // RemoteLink.bytesSent when the frame began
  std::uint32_t frameTick = 0;   // the tick at which the frame was asked for
  std::uint32_t charged = 0;   // RemoteLink.bytesSent when the debt last took the frame's bytes
  int looksLeft = 0;           // at the connection's count, for the frame's parts
  bool inParts = false;        // frames go in parts (a line too slow for a whole one)
  bool firstFrame = true;      // no frame begun yet: the next one goes at once
};

extern FramePacerState FramePacer;

// Starts pacing an animation at the line's speed from the drop file: no
// frame drawn yet, nothing owed.
void StartFramePacing();

// Waits until the line and the byte rate allow the next frame; true when a
// key came meanwhile. A tenth of a second's bytes may run ahead of the rate,
// so that a frame without a wait of its own follows the one before at once.
// The wait is as long as the line needs, not rounded to ticks. Before the
// first frame, false at once.
bool KeyBeforeNextFrame();

// A frame is drawn from here, ended by EndFrame: what the driver holds is
// handed on first (the answer to a key goes out now).
void BeginFrame();

// Between two parts of a frame being drawn: on a line too slow to carry the
// largest frame (kMaxFrameBytes) within kWholeFrameMs (below 40000 baud),
// waits until the line has carried the part before, so that a key waits
// behind one part at most. True when a key came meanwhile: the frame ends
// there. On a faster line, false at once.
bool KeyBetweenFrameParts();

// The frame begun by BeginFrame is done, whole or cut off by a key.
void EndFrame();

// The frame's own wait of ms, counted from the tick at which BeginFrame
// began it, as a delay begun right after an instant frame would end; true
// when a key came meanwhile.
bool KeyDuringFrameWait(unsigned ms);

inline constexpr std::uint32_t kMaxFrameBytes = 80, kWholeFrameMs = 20;
// Looks at a connection whose count holds the next frame back, 10 ms apart,
// before it is looked at once a tick.
inline constexpr int kCountLooks = 3;
