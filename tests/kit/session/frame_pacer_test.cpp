// The frame pacer on a fake line that takes bytes at the drop file's rate:
// the first frame at once, each later one once the line has taken the one
// before, the byte-rate cap between frames, frames in parts on a slow line,
// and every wait giving way to a key.
#include "kit/session/frame_pacer.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "tests/kit/session/session_fixture.h"

namespace {

fakes::FakeKeyboard* Keys = nullptr;

// A key comes during the first wait.
void KeyAtFirstWait() {
  if (Keys && Keys->keys.empty()) Keys->Type("k");
  Keys = nullptr;
}

class FramePacerTest : public session_test::SessionTest {
 protected:
  // A caller on a line of the baud rate, the session clock started.
  void Line(std::uint16_t baud) {
    Remote();
    ExitInfo.SetBaudRate(baud);
    link.TakeAt(baud / 10u, clock);
    InitSessionClock();
    InitKeyInput();
    SessionTick();
    StartFramePacing();
  }
  // One frame of n bytes, drawn whole.
  void Frame(std::size_t n) {
    BeginFrame();
    SendString(std::string(n, 'x'));
    EndFrame();
  }
};

TEST_F(FramePacerTest, ALocalSessionHasNothingToPace) {
  StartFramePacing();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(KeyBeforeNextFrame());
    BeginFrame();
    EXPECT_FALSE(KeyBetweenFrameParts());
    EndFrame();
  }
  EXPECT_EQ(clock.waits, 0u);
}

TEST_F(FramePacerTest, TheFirstFrameGoesAtOnceBehindWhatTheLineHolds) {
  Line(2400);
  SendString(std::string(70, 'b'));  // the bar that answered the key
  StartFramePacing();
  const std::uint32_t before = clock.ticks;
  EXPECT_FALSE(KeyBeforeNextFrame());
  Frame(20);
  EXPECT_EQ(clock.ticks, before) << "no wait before the first frame";
}

TEST_F(FramePacerTest, AFrameWaitsUntilTheLineHasTakenTheOneBefore) {
  Line(2400);  // 240 bytes a second: 13.2 a tick
  Frame(40);
  Frame(40);   // the first frame of the pacing went at once; this one follows it
  const std::size_t held = link.QueuedOutput(0);
  ASSERT_GE(held, 40u);
  EXPECT_FALSE(KeyBeforeNextFrame());
  EXPECT_LT(link.QueuedOutput(0), 40u) << "less than a frame left on the line";
}

// A socket pair's count holds far more than the bytes until the caller has
// read them: the next frame waits for the count, not for it to fall below a
// frame's bytes by itself, and goes as soon as the caller has read the frame
// before.
TEST_F(FramePacerTest, AConnectionsCountIsWaitedForNotTakenForBytes) {
  Line(57600);  // 5760 bytes a second: 40 bytes in 7 ms
  link.countPerSend = 700;
  Frame(40);
  Frame(40);
  ASSERT_GE(link.QueuedOutput(0), 700u);
  const std::uint32_t before = clock.ticks;
  EXPECT_FALSE(KeyBeforeNextFrame());
  EXPECT_EQ(link.QueuedOutput(0), 0u);
  EXPECT_LE(clock.ticks - before, 1u) << "the frame went once the caller had read the one before";
}

TEST_F(FramePacerTest, FramesTogetherTakeAtMostHalfTheLine) {
  struct Case {
    const char* name;
    std::uint16_t baud;
    std::size_t bytes;
    std::uint32_t minTicks, maxTicks;  // the wait before the next frame
  } cases[] = {
      // 120 bytes a second for the frames, a tenth of a second's ahead:
      // (48 - 12) / 120 s = 0.3 s.
      {"2400 baud", 2400, 48, 5, 7},
      // 1440 a second: 69 bytes are within the tenth of a second's; the
      // line carries them in 24 ms, waited for in a tick.
      {"28800 baud", 28800, 69, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line(c.baud);
    Frame(c.bytes);
    const std::uint32_t before = clock.ticks;
    EXPECT_FALSE(KeyBeforeNextFrame());
    EXPECT_GE(clock.ticks - before, c.minTicks);
    EXPECT_LE(clock.ticks - before, c.maxTicks);
    clock.Advance(100);  // the line empty again for the next case
  }
}

TEST_F(FramePacerTest, AKeyEndsEveryWait) {
  Line(2400);
  AddPreWaitHook(KeyAtFirstWait);
  Frame(48);
  Keys = &keyboard;
  std::uint32_t before = clock.ticks;
  EXPECT_TRUE(KeyBeforeNextFrame());
  EXPECT_LE(clock.ticks - before, 1u);
  DoorFlushKeys();
  clock.Advance(100);
  // Between two parts of a frame.
  BeginFrame();
  SendString(std::string(40, 'x'));
  Keys = &keyboard;
  before = clock.ticks;
  EXPECT_TRUE(KeyBetweenFrameParts());
  EXPECT_LE(clock.ticks - before, 1u);
  EndFrame();
}

TEST_F(FramePacerTest, OnASlowLineEachPartWaitsForTheOneBefore) {
  struct Case {
    const char* name;
    std::uint16_t baud;
    std::uint32_t minTicks, maxTicks;  // the wait between two parts of 20 bytes
  } cases[] = {
      {"2400 baud: 20 bytes take 83 ms", 2400, 1, 2},
      {"38400 baud: 5 ms", 38400, 1, 1},
      {"57600 baud: a whole frame goes at once", 57600, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line(c.baud);
    BeginFrame();
    SendString(std::string(20, 'x'));
    const std::uint32_t before = clock.ticks;
    EXPECT_FALSE(KeyBetweenFrameParts());
    EXPECT_GE(clock.ticks - before, c.minTicks);
    EXPECT_LE(clock.ticks - before, c.maxTicks);
    EndFrame();
    clock.Advance(100);
  }
}

}  // namespace
