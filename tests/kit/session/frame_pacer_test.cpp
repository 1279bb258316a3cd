// The frame pacer on a fake line that takes bytes at the drop file's rate:
// frames dropped while the line holds the one before, the byte-rate cap
// between frames, frames in parts on a slow line, and every wait giving way
// to a key.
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
    ASSERT_TRUE(BeginFrame());
    SendString(std::string(n, 'x'));
    EndFrame();
  }
};

TEST_F(FramePacerTest, ALocalSessionHasNothingToPace) {
  StartFramePacing();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(KeyBeforeNextFrame());
    EXPECT_TRUE(BeginFrame());
    EXPECT_FALSE(KeyBetweenFrameParts());
    EndFrame();
  }
  EXPECT_EQ(clock.waits, 0u);
}

TEST_F(FramePacerTest, AFrameIsDroppedWhileTheLineHoldsTheOneBefore) {
  Line(2400);  // 240 bytes a second: 13.2 a tick
  Frame(40);
  EXPECT_FALSE(BeginFrame());  // all 40 bytes are still on the line
  clock.Advance(1);            // 27 left: less than a frame
  EXPECT_TRUE(BeginFrame());
  EndFrame();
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
  ASSERT_TRUE(BeginFrame());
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
    ASSERT_TRUE(BeginFrame());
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
