// The animations paced to the caller's line, and how long the door sleeps at
// its bar: on a line that takes the bytes at its rate, the side bars stay
// within half of it, never send a frame while the line still holds one, and
// let the answer to a key out before any further frame; each wait lasts
// until the next thing due.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kit/session/session_clock.h"
#include "tests//door/door_fixture.h"

namespace door_test {
namespace {

class PacingTest : public DoorTest {
 protected:
  // Everything back as at the test's start, for the next case of a table.
  void Fresh() {
    TearDown();
    link = fakes::FakeLink{};
    keyboard.keys.clear();
    keyboard.checks.clear();
    keyboard.idlePolls = 0;
    clock.waitMs.clear();
    clock.ticks = 1;
    SetUp();
  }
  void Start(int style, std::uint16_t baud) {
    WriteUsers(Numbered(30));
    WriteConfig("100", "N", std::to_string(style));
    if (baud != 0) {
      Session.LocalMode = false;
      SetPort(0);
      ExitInfo.SetBaudRate(baud);
      link.TakeAt(baud / 10u, clock);
    }
    KeyInput.InactivityHandler = DefaultInactivityHandler;
    InitSessionClock();
    InitKeyInput();
    clock.ticks = 5000;  // some time after start, so that times before now exist
    SessionTick();       // the clock's first step
    ShowFirstPage();
  }
  // The door waits n more times at the bar, then the test ends it.
  void ThenEnd(int waits) {
    for (int i = 0; i < waits; ++i) keyboard.checks.push_back([] {});
    keyboard.checks.push_back([] { throw OutOfKeys{}; });
  }
  // The sends from the offset from on, grouped by the tick they came in: a
  // frame is one group, its waits lying between groups.
  struct Group {
    std::uint32_t tick;
    std::size_t queuedBefore, bytes, at;
  };
  std::vector<Group> Groups(std::size_t from) const {
    std::vector<Group> g;
    for (const auto& s : link.sends) {
      if (s.at < from) continue;
      if (!g.empty() && g.back().tick == s.tick) {
        g.back().bytes += s.bytes;
      } else {
        g.push_back({s.tick, s.queuedBefore, s.bytes, s.at});
      }
    }
    return g;
  }
};

TEST_F(PacingTest, SideBarsAt2400BaudStayWithinHalfTheLineAndNeverQueueAFrame) {
  Start(1, 2400);
  const std::size_t from = link.total;
  const std::uint32_t start = clock.ticks;
  ThenEnd(1092 * 2);  // two minutes at the bar, a tick a wait
  EXPECT_EQ(Browse(), -2);
  const double seconds = (clock.ticks - start) / kTicksPerSecond;
  const std::size_t bytes = link.total - from;
  std::vector<Group> groups = Groups(from);
  ASSERT_GT(groups.size(), 20u) << "the light runs";
  // Half of 240 bytes a second, a tenth of a second's bytes ahead, and the
  // first screen's bar on top.
  EXPECT_LE(static_cast<double>(bytes), 120.0 * seconds + 12 + 100);
  EXPECT_GT(static_cast<double>(bytes), 60.0 * seconds) << "the light does not stall";
  for (std::size_t i = 1; i < groups.size(); ++i) {
    SCOPED_TRACE("frame at byte " + std::to_string(groups[i].at));
    EXPECT_LT(groups[i].queuedBefore, groups[i - 1].bytes) << "a frame while the line held one";
  }
}

// The colour (PC attribute, foreground only) of each bar character in an
// ANSI stream, by the SGR sequences the kit sends.
std::vector<std::pair<std::size_t, int>> BarCharColours(const std::string& s) {
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::pair<std::size_t, int>> out;
  int fg = 7;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\xb3') out.push_back({i, fg});
    if (s[i] != '\x1b' || i + 1 >= s.size() || s[i + 1] != '[') continue;
    std::size_t j = i + 2;
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) ++j;
    if (j < s.size() && s[j] == 'm') {
      std::string params = s.substr(i + 2, j - i - 2);
      if (params.empty()) fg = 7;
      std::size_t p = 0;
      while (p <= params.size() && !params.empty()) {
        std::size_t q = params.find(';', p);
        if (q == std::string::npos) q = params.size();
        int v = std::atoi(params.substr(p, q - p).c_str());
        if (v == 0) fg = 7;
        else if (v == 1) fg |= 8;
        else if (v >= 30 && v <= 37) fg = (fg & 8) | kPc[v - 30];
        p = q + 1;
      }
    }
    i = j;
  }
  return out;
}

TEST_F(PacingTest, AKeysBarMoveGoesOutBeforeAnyFurtherFrame) {
  struct Case {
    std::uint16_t baud;
    bool extended;  // the right cursor key (NUL, scan code), else "M"
  } cases[] = {{2400, true}, {2400, false}, {14400, true}, {57600, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.baud) + (c.extended ? " cursor key" : " M"));
    Fresh();
    Start(1, c.baud);
    std::size_t keyAt = 0;
    bool litAtKey = false;  // some side-bar cell is lit when the key comes
    for (int i = 0; i < 150; ++i) keyboard.checks.push_back([] {});
    keyboard.checks.push_back([&] {
      keyAt = link.total;
      for (int x : {3, 61})
        for (int y = 9; y <= 16; ++y) litAtKey = litAtKey || console::CellAt(x - 1, y - 1)[1] != 8;
      if (c.extended) keyboard.Right();
      else keyboard.Type("M");
    });
    ThenEnd(300);
    EXPECT_EQ(Browse(), -2);
    ASSERT_GT(keyAt, 0u);
    ASSERT_EQ(link.total, link.sent.size());
    // The moved bar: BACK selected, its own colour after it, then the rest.
    const std::size_t backAt = link.sent.find(" [BACK]\x1b[", keyAt);
    ASSERT_NE(backAt, std::string::npos) << "the bar moved";
    const std::string barEnd = " [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]";
    const std::size_t barAt = link.sent.find(barEnd, backAt);
    ASSERT_NE(barAt, std::string::npos);
    const std::size_t moved = barAt + barEnd.size();
    // One key, one bar: a cursor key's NUL draws nothing of its own.
    EXPECT_EQ(link.sent.substr(keyAt, moved - keyAt).find("[NEXT]"), link.sent.rfind("[NEXT]", moved) - keyAt);
    // Nothing of the side bars comes between the key and the moved bar; the
    // lit cells go back to rest after it, before any frame lights one.
    const std::vector<std::pair<std::size_t, int>> cells = BarCharColours(link.sent);
    bool restored = false;
    std::size_t litAt = std::string::npos;
    for (const auto& [at, colour] : cells) {
      EXPECT_FALSE(at >= keyAt && at < moved) << "a side-bar cell before the answer, at byte " << at;
      if (at < moved) continue;
      if (colour != 8) {
        litAt = at;
        break;
      }
      restored = true;
    }
    EXPECT_EQ(restored, litAtKey) << "the lit cells went back to rest";
    ASSERT_NE(litAt, std::string::npos) << "the light goes on after the key";
    // The next frame waited until the line had taken the bar and the rest,
    // all but less than that frame.
    std::vector<Group> groups = Groups(moved);
    const auto frame = std::find_if(groups.begin(), groups.end(),
                                    [&](const Group& g) { return litAt >= g.at && litAt < g.at + g.bytes; });
    ASSERT_NE(frame, groups.end());
    EXPECT_LT(frame->queuedBefore, frame->bytes);
  }
}

// On a slow line a frame goes in parts, each once the line has carried the
// one before: a key, whenever it comes, waits behind one part at most (a
// row of the side bars, half the title), not a whole frame.
TEST_F(PacingTest, AKeyWaitsBehindOnePartOfAFrameAtMost) {
  for (int style : {1, 2}) {
    std::size_t most = 0;
    for (int wait = 0; wait < 40; ++wait) {
      SCOPED_TRACE("style " + std::to_string(style) + ", key at wait " + std::to_string(wait));
      Fresh();
      Start(style, 2400);
      std::size_t queued = 0;
      for (int i = 0; i < 100 + wait; ++i) keyboard.checks.push_back([] {});
      keyboard.checks.push_back([&] {
        queued = link.QueuedOutput(0);
        keyboard.Type("M");
      });
      ThenEnd(5);
      EXPECT_EQ(Browse(), -2);
      most = std::max(most, queued);
    }
    EXPECT_GT(most, 0u) << "style " << style << ": some key came while a part was on the line";
    EXPECT_LE(most, 30u) << "style " << style;
  }
}

// A caller whose connection stops taking bytes in the middle of a frame
// (its count stays up while the line's speed says the line is free) is
// looked at a few times a frame, not every 10 ms until a key comes; the
// frames stop once the count holds one.
TEST_F(PacingTest, AConnectionThatStopsTakingBytesIsNotPolledForever) {
  Start(1, 2400);
  const std::size_t from = link.total;
  link.stuckAfter = from + 180;  // the bar and three frames, then within the first of four cells
  link.stuckBytes = 40;
  clock.waitMs.clear();
  ThenEnd(600);
  EXPECT_EQ(Browse(), -2);
  const auto looks = std::count(clock.waitMs.begin(), clock.waitMs.end(), 10u);
  EXPECT_GT(looks, 0) << "a part waited on the count";
  EXPECT_LE(looks, 5 * 10) << "of " << clock.waitMs.size() << " waits";
}

TEST_F(PacingTest, EachWaitAtTheBarLastsUntilTheNextThingDue) {
  struct Case {
    const char* name;
    int style;
    std::uint8_t page = 10;
    std::uint32_t clockShownAgo = 0;  // ticks since the page-4 time was written
    std::uint16_t idle = 0;           // ticks without a key
    std::uint16_t minuteTicks = 0;    // ticks towards the next minute
    unsigned ms;                      // the first wait at the bar
  } cases[] = {
      {"style 0: the next minute", 0, 10, 0, 0, 0, 1092 * kTickMs},
      {"style 0, page 4 shows the time", 0, 4, 1000, 0, 0, 93 * kTickMs},
      {"style 0, page 4 just refreshed", 0, 4, 0, 0, 0, 1092 * kTickMs},
      {"style 0, page 1 has no clock", 0, 1, 1000, 0, 0, 1092 * kTickMs},
      {"style 0, inactivity near", 0, 10, 0, 1090, 0, 3 * kTickMs},
      {"style 0, minute near", 0, 10, 0, 0, 1091, 1 * kTickMs},
      {"style 1: the frame's 60 ms", 1, 10, 0, 0, 0, 1 * kTickMs},
      {"style 1, page 4 near: the frame first", 1, 4, 1090, 0, 0, 1 * kTickMs},
      {"style 2: the step's 100 ms", 2, 10, 0, 0, 0, 2 * kTickMs},
      {"style 2, minute nearer than the step", 2, 10, 0, 0, 1091, 1 * kTickMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Start(c.style, 0);
    ExitInfo.SetStatusPage(c.page);
    SessionClock.ShownClockTick = clock.ticks - c.clockShownAgo;
    KeyInput.InactivitySince = static_cast<std::uint16_t>(SessionClock.CountedTicks - c.idle);
    SessionClock.TimeTicks = c.minuteTicks;
    clock.waitMs.clear();
    ThenEnd(0);
    EXPECT_EQ(Browse(), -2);
    ASSERT_FALSE(clock.waitMs.empty());
    EXPECT_EQ(clock.waitMs[0], c.ms);
  }
}

TEST_F(PacingTest, Style0SleepsAtMostTwiceAMinuteUntilInactivityEndsTheCall) {
  Start(0, 2400);
  clock.toDeadline = true;
  const std::uint32_t start = clock.ticks;
  EXPECT_EQ(Browse(), 0);  // disconnected after four minutes without a key
  const double minutes = (clock.ticks - start) / (kTicksPerSecond * 60);
  EXPECT_NEAR(minutes, 4.0, 0.05);
  // A charged minute and an inactivity check each minute, and the waits
  // around the warning and the goodbye.
  EXPECT_LE(clock.waitMs.size(), static_cast<std::size_t>(2 * 4 + 4));
  EXPECT_NE(link.sent.find("You are about to be disconnected for inactivity!"), std::string::npos);
}

}  // namespace
}  // namespace door_test
