// Pacing an animation to the caller's line: the door asks whether a frame
// may go now and waits for the next one here; what the line still carries
// and what the connection holds are the pacer's to know.
//
// A frame is drawn only when the line has taken what was sent before it:
// less than a frame still queued, by the connection's count and by the
// line's speed. Otherwise the frame is dropped, and the animation goes on
// with the next frame when its time comes; what the line's speed says it
// still carries is waited out at once, in one wait. The frames together take
// at most half the line's byte rate from the drop file: after a frame of n
// bytes the next one waits until n bytes at that rate have passed. On a slow
// line a frame goes in parts, so that a key never waits behind a whole
// frame. Every wait gives way to a key. A local session has no line and
// nothing to pace.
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
  std::uint32_t charged = 0;   // RemoteLink.bytesSent when the debt last took the frame's bytes
  int looksLeft = 0;           // at the connection's count, for the frame's parts
  bool inParts = false;        // frames go in parts (a line too slow for a whole one)
};

extern FramePacerState FramePacer;

// Starts pacing an animation at the line's speed from the drop file: no
// frame drawn yet, nothing owed.
void StartFramePacing();

// Waits until the line and the byte rate allow the next frame; true when a
// key came meanwhile. A tenth of a second's bytes may run ahead of the rate,
// so that a frame without a wait of its own follows the one before at once.
bool KeyBeforeNextFrame();

// Whether the next frame may be drawn now: what the driver holds is handed on
// first (the answer to a key goes out now), then false when the line still
// holds the frame before, and the frame is dropped. After true, the frame is
// drawn and ends with EndFrame.
bool BeginFrame();

// Between two parts of a frame being drawn: on a line too slow to carry the
// largest frame (kMaxFrameBytes) within kWholeFrameMs (below 40000 baud),
// waits until the line has carried the part before, so that a key waits
// behind one part at most. True when a key came meanwhile: the frame ends
// there. On a faster line, false at once.
bool KeyBetweenFrameParts();

// The frame begun by BeginFrame is done, whole or cut off by a key.
void EndFrame();

inline constexpr std::uint32_t kMaxFrameBytes = 80, kWholeFrameMs = 20;
