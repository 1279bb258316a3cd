// The animations paced to the caller's line, and how long the door sleeps at
// its bar: on a line that takes the bytes at its rate, the side bars stay
// within half of it, never send a frame while the line still holds one, and
// let the answer to a key out before any further frame; each wait lasts
// until the next thing due.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/session/session_clock.h"
#include "tests/door/door_fixture.h"
#include "tests/support/caller_cursor.h"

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
  // A caller at baud (0: a local session); the drop file holds at most
  // 65535, as the adapters write a faster line's speed.
  void Start(int style, std::uint32_t baud) {
    WriteUsers(Numbered(30));
    WriteConfig("100", "N", std::to_string(style));
    if (baud != 0) {
      Session.LocalMode = false;
      SetPort(0);
      ExitInfo.SetBaudRate(static_cast<std::uint16_t>(std::min<std::uint32_t>(baud, 65535)));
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

// A glyph the caller's terminal draws: where in the stream, at which cell,
// in which colour (PC foreground), and when its bytes were handed to the line.
struct CallerGlyph {
  std::size_t at;
  int x, y, colour;
  char ch;
  double time;  // in ticks, with the part of the tick
};

// The glyphs of an ANSI stream, by the cursor moves and colours the kit
// sends (ESC [ H, A-D, m; CR, LF, BS), each with the time of the send it
// came in.
std::vector<CallerGlyph> CallerGlyphs(const std::string& s, const std::vector<fakes::FakeLink::SendRecord>& sends) {
  std::vector<CallerGlyph> out;
  fixture::CallerCursor cursor;
  std::size_t send = 0;
  int x, y, fg;
  for (std::size_t i = 0; i < s.size(); ++i) {
    while (send + 1 < sends.size() && sends[send + 1].at <= i) ++send;
    if (cursor.Feed(s[i], x, y, fg)) out.push_back({i, x, y, fg, s[i], sends.empty() ? 0 : sends[send].time});
  }
  return out;
}

bool IsBarCell(const CallerGlyph& g) {
  return g.ch == '\xb3' && (g.x == 3 || g.x == 61) && g.y >= 9 && g.y <= 16;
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
    // The moved bar: BACK selected, its own colour after it, then the rest
    // (below 19200 baud only NEXT, the other entry that changes).
    const std::size_t backAt = link.sent.find(" [BACK]\x1b[", keyAt);
    ASSERT_NE(backAt, std::string::npos) << "the bar moved";
    const std::string barEnd = c.baud < 19200 ? "[NEXT]" : " [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]";
    const std::size_t barAt = link.sent.find(barEnd, backAt);
    ASSERT_NE(barAt, std::string::npos);
    const std::size_t moved = barAt + barEnd.size();
    // One key, one bar: a cursor key's NUL draws nothing of its own.
    EXPECT_EQ(link.sent.substr(keyAt, moved - keyAt).find("[NEXT]"), link.sent.rfind("[NEXT]", moved) - keyAt);
    // Nothing of the side bars comes between the key and the moved bar; the
    // lit cells go back to rest after it, and then the light starts again
    // with its first frame.
    bool restored = false;
    const CallerGlyph* lit = nullptr;
    const std::vector<CallerGlyph> glyphs = CallerGlyphs(link.sent, link.sends);
    for (const CallerGlyph& g : glyphs) {
      if (!IsBarCell(g)) continue;
      EXPECT_FALSE(g.at >= keyAt && g.at < moved) << "a side-bar cell before the answer, at byte " << g.at;
      if (g.at < moved) continue;
      if (g.colour != 8) {
        lit = &g;
        break;
      }
      restored = true;
    }
    EXPECT_EQ(restored, litAtKey) << "the lit cells went back to rest";
    ASSERT_NE(lit, nullptr) << "the light goes on after the key";
    EXPECT_EQ(lit->y, 16) << "frame 1 first";
    EXPECT_EQ(lit->colour, 7) << "frame 1 first";
  }
}

// The animations as the caller sees them, on lines of every speed, a plain
// one and a socket pair (whose count holds far more than the bytes until the
// caller has read them), for some seconds at the bar and then after a key:
// every frame in its order, each lit cell going dark again, the first frame
// after the key frame 1; and where the line carries the frames, each frame
// the animation's own ticks after the one before.
class AnimationTable : public PacingTest {
 protected:
  // The side bars' frames: the cells (row: colour) and the ticks to the next
  // frame.
  struct SpecFrame {
    std::vector<std::pair<int, int>> cells;
    int ticks;
  };
  static const std::vector<SpecFrame>& BarFrames() {
    static const std::vector<SpecFrame> frames = {
        {{{16, 7}}, 1},
        {{{15, 7}, {16, 15}}, 1},
        {{{14, 7}, {15, 15}, {16, 7}}, 1},
        {{{13, 7}, {14, 15}, {15, 7}, {16, 8}}, 1},
        {{{12, 7}, {13, 15}, {14, 7}, {15, 8}}, 1},
        {{{11, 7}, {12, 15}, {13, 7}, {14, 8}}, 1},
        {{{10, 7}, {11, 15}, {12, 7}, {13, 8}}, 1},
        {{{9, 7}, {10, 15}, {11, 7}, {12, 8}}, 1},
        {{{9, 15}, {10, 7}, {11, 8}}, 1},
        {{{9, 7}, {10, 8}}, 0},
        {{{9, 8}}, 1},
    };
    return frames;
  }
  // The title's steps: colour and ticks to the next step.
  static constexpr std::pair<int, int> kTitleSteps[5] = {{8, 2}, {7, 2}, {15, 4}, {7, 2}, {8, 2}};

  // A frame the caller got whole: which one, and the times of its first and
  // last bytes.
  struct Seen {
    int frame;
    double start, end;
  };
  // The side bars' frames in the glyphs from byte fromByte to toByte, read from the
  // looks of the bars (both columns alike) as the cells come: a frame is
  // seen when the bars look as after it. errors tells of a look that is
  // another frame's than the next one's.
  static std::vector<Seen> BarFramesSeen(const std::vector<CallerGlyph>& glyphs, std::size_t fromByte,
                                         std::size_t toByte, std::vector<std::string>& errors) {
    int next = 0;
    std::vector<std::array<int, 8>> looks;
    std::array<int, 8> look;
    look.fill(8);
    for (const SpecFrame& f : BarFrames()) {
      for (auto [row, colour] : f.cells) look[static_cast<std::size_t>(row - 9)] = colour;
      looks.push_back(look);
    }
    std::array<int, 8> left, right;
    left.fill(8);
    right.fill(8);
    std::vector<Seen> seen;
    double start = -1;
    int last = next == 0 ? 10 : next - 1;
    for (const CallerGlyph& g : glyphs) {
      if (g.at < fromByte || g.at >= toByte || !IsBarCell(g)) continue;
      (g.x == 3 ? left : right)[static_cast<std::size_t>(g.y - 9)] = g.colour;
      if (start < 0) start = g.time;
      if (left != right) continue;
      const auto it = std::find(looks.begin(), looks.end(), left);
      if (it == looks.end()) continue;
      const int k = static_cast<int>(it - looks.begin());
      if (k == last) continue;
      if (k != next)
        errors.push_back("frame " + std::to_string(k + 1) + " where frame " + std::to_string(next + 1) +
                         " was due, at byte " + std::to_string(g.at));
      seen.push_back({k, start, g.time});
      start = -1;
      last = k;
      next = (k + 1) % 11;
    }
    return seen;
  }
  // The title's steps from byte fromByte to toByte: a step is its text written
  // whole at column 10 of row 7.
  static std::vector<Seen> TitleStepsSeen(const std::vector<CallerGlyph>& glyphs, std::size_t fromByte,
                                          std::size_t toByte, std::vector<std::string>& errors) {
    std::vector<Seen> seen;
    double start = -1;
    int colour = -1, next = 0;
    for (const CallerGlyph& g : glyphs) {
      if (g.at < fromByte || g.at >= toByte || g.y != 7) continue;
      if (g.x == 10 && g.ch == 'L') start = g.time, colour = g.colour;
      if (g.x != 38 || g.ch != 'T' || start < 0) continue;
      if (g.colour != colour) errors.push_back("a step in two colours");
      if (colour != kTitleSteps[next].first)
        errors.push_back("colour " + std::to_string(colour) + " where step " + std::to_string(next + 1) +
                         " was due, at byte " + std::to_string(g.at));
      seen.push_back({next, start, g.time});
      next = (next + 1) % 5;
      start = -1;
    }
    return seen;
  }
  // Runs the door at the bar until the tick, then calls then.
  struct Until {
    ScriptClock* clock;
    ScriptKeyboard* keyboard;
    std::uint32_t tick;
    std::function<void()> then;
    void operator()() const {
      if (clock->ticks < tick) keyboard->checks.push_front(*this);
      else then();
    }
  };
  void At(std::uint32_t tick, std::function<void()> then) {
    keyboard.checks.push_back(Until{&clock, &keyboard, tick, std::move(then)});
  }
};

TEST_F(AnimationTable, EveryFrameInOrderAndOnItsTicksWhereTheLineCarriesThem) {
  struct Speed {
    std::uint32_t baud;
    bool barsCarried, titleCarried;  // the line carries the frames at half its rate
  } speeds[] = {{2400, false, false}, {9600, false, true},  {14400, false, true}, {19200, false, true},
                {28800, true, true},  {38400, true, true},  {57600, true, true},  {115200, true, true}};
  for (const Speed& sp : speeds)
    for (int style : {1, 2})
      for (bool socketPair : {false, true}) {
        const std::uint32_t baud = sp.baud;
        SCOPED_TRACE(std::to_string(baud) + " baud, style " + std::to_string(style) +
                     (socketPair ? ", socket pair" : ""));
        Fresh();
        clock.fine = true;
        Start(style, baud);
        if (socketPair) link.countPerSend = 700;
        const std::size_t from = link.total;
        const std::uint32_t start = clock.ticks;
        const std::uint32_t run = baud < 9600 ? 1200 : 400;  // ticks at the bar before the key
        // The first page and the bar are on the line until this tick: frames
        // wait behind them until then.
        const double settled =
            start + (static_cast<double>(link.QueuedOutput(0)) + 150) * kTicksPerSecond / (baud / 10.0) + 1;
        std::size_t keyAt = 0;
        At(start + run, [&] {
          keyAt = link.total;
          keyboard.Type("M");
        });
        At(start + run + 200, [] { throw OutOfKeys{}; });
        EXPECT_EQ(Browse(), -2);
        ASSERT_GT(keyAt, 0u);
        const std::vector<CallerGlyph> glyphs = CallerGlyphs(link.sent, link.sends);
        std::vector<std::string> errors;
        const bool carried = style == 1 ? sp.barsCarried : sp.titleCarried;
        std::vector<Seen> seen;
        const std::vector<Seen> untilKey = style == 1 ? BarFramesSeen(glyphs, from, keyAt, errors)
                                                      : TitleStepsSeen(glyphs, from, keyAt, errors);
        for (std::size_t i = 0; i < std::min<std::size_t>(errors.size(), 3); ++i) ADD_FAILURE() << errors[i];
        EXPECT_TRUE(errors.empty()) << errors.size() << " frames out of their order";
        const std::size_t frames = style == 1 ? 11 : 5;
        EXPECT_GE(untilKey.size(), 3 * frames) << "three cycles at least";
        if (carried) {
          const double cycleTicks = style == 1 ? 10 : 12;
          const auto onTime = std::count_if(untilKey.begin(), untilKey.end(), [&](const Seen& f) { return f.start >= settled; });
          EXPECT_GE(static_cast<double>(onTime), (start + run - settled) / cycleTicks * frames - frames)
              << "every frame in its time";
          for (std::size_t i = 1; i < untilKey.size(); ++i) {
            const Seen& a = untilKey[i - 1];
            if (a.start < settled) continue;
            const int ticks = style == 1 ? BarFrames()[static_cast<std::size_t>(a.frame)].ticks : kTitleSteps[a.frame].second;
            EXPECT_EQ(static_cast<int>(untilKey[i].start) - static_cast<int>(a.start), ticks)
                << "frame " << a.frame + 1 << " to the next, at tick " << a.start;
          }
        }
        // Every lit cell goes dark again: a row is never lit for longer than
        // the light takes to pass it (three frames), counted in frames seen.
        if (style == 1) {
          std::array<int, 8> litFor{};
          for (const Seen& f : untilKey) {
            std::array<int, 8> look;
            look.fill(8);
            for (int k = 0; k <= f.frame; ++k)
              for (auto [row, colour] : BarFrames()[static_cast<std::size_t>(k)].cells)
                look[static_cast<std::size_t>(row - 9)] = colour;
            for (std::size_t r = 0; r < 8; ++r) {
              litFor[r] = look[r] == 8 ? 0 : litFor[r] + 1;
              EXPECT_LE(litFor[r], 3) << "row " << r + 9 << " lit since " << litFor[r] << " frames";
            }
          }
        }
        // After the key: the bar moved, then the first frame is frame 1.
        const std::size_t answered = link.sent.find(" [BACK]", keyAt);
        ASSERT_NE(answered, std::string::npos);
        std::vector<std::string> afterErrors;
        const std::vector<Seen> after = style == 1 ? BarFramesSeen(glyphs, answered, SIZE_MAX, afterErrors)
                                                   : TitleStepsSeen(glyphs, answered, SIZE_MAX, afterErrors);
        ASSERT_FALSE(after.empty()) << "the animation goes on after the key";
        EXPECT_EQ(after[0].frame, 0) << "the first frame after a key";
        for (const std::string& e : afterErrors) ADD_FAILURE() << "after the key: " << e;
      }
}

// Every move of the bar, from every entry to each neighbour: both screens
// show the bar the whole drawing gives; below 19200 baud only the entries
// that change are sent, the new one first, at 19200 and above the whole bar.
TEST_F(PacingTest, EveryBarMoveShowsTheWholeBarAndBelow19200SendsTheChangedEntries) {
  const std::string kBar = "[NEXT] [BACK] [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]";
  const char* kEntries[] = {"[NEXT]", " [BACK]", " [END]", " [TOP]", " [VIEW NFO]", " [SEARCH]", " [EXIT]"};
  for (std::uint32_t baud : {2400u, 14400u, 19200u, 57600u}) {
    SCOPED_TRACE(std::to_string(baud) + " baud");
    Fresh();
    Start(0, baud);
    // Right round the bar and left round it again: every entry to both
    // neighbours, with the wraps.
    std::vector<std::pair<std::size_t, int>> moves;  // where each answer starts, the entry it selects
    int pos = 1;
    for (int i = 0; i < 14; ++i) {
      const bool right = i < 7;
      keyboard.checks.push_back([&, right] {
        pos = right ? pos % 7 + 1 : (pos + 5) % 7 + 1;
        moves.push_back({link.total, pos});
        if (right) keyboard.Right();
        else keyboard.Left();
      });
      keyboard.checks.push_back([&, right] {
        SCOPED_TRACE("to entry " + std::to_string(pos));
        // The local screen: the whole bar, the entry in white.
        EXPECT_EQ(screen::RowText(21, 14, 65), kBar);
        // The bar is its entries one after the other.
        int entryStart = 14;
        for (int e = 1; e < pos; ++e) entryStart += static_cast<int>(std::strlen(kEntries[e - 1]));
        for (int x = 14; x <= 65; ++x) {
          const bool selected = x >= entryStart && x < entryStart + static_cast<int>(std::strlen(kEntries[pos - 1]));
          EXPECT_EQ(screen::AttrAt(x, 21), selected ? 15 : 8) << "column " << x;
        }
      });
    }
    keyboard.checks.push_back([] { throw OutOfKeys{}; });
    EXPECT_EQ(Browse(), -2);
    ASSERT_EQ(moves.size(), 14u);
    // The caller's row 21 after all the moves, from the bytes, is the local one.
    std::string row(80, ' ');
    std::vector<int> colours(80, 7);
    for (const CallerGlyph& g : CallerGlyphs(link.sent, link.sends))
      if (g.y == 21 && g.x >= 1 && g.x <= 80) row[static_cast<std::size_t>(g.x - 1)] = g.ch, colours[static_cast<std::size_t>(g.x - 1)] = g.colour;
    EXPECT_EQ(row.substr(13, 52), kBar);
    for (int x = 14; x <= 65; ++x) EXPECT_EQ(colours[static_cast<std::size_t>(x - 1)], screen::AttrAt(x, 21) & 0x0F) << "column " << x;
    for (std::size_t m = 0; m < moves.size(); ++m) {
      const std::size_t end = m + 1 < moves.size() ? moves[m + 1].first : link.sent.size();
      const std::string answer = link.sent.substr(moves[m].first, end - moves[m].first);
      const std::string entry = kEntries[moves[m].second - 1];
      SCOPED_TRACE("answer " + std::to_string(m) + " selects" + entry);
      const std::size_t at = answer.find(entry);
      ASSERT_NE(at, std::string::npos);
      if (baud < 19200) {
        EXPECT_EQ(answer.find("[NEXT] [BACK]"), std::string::npos) << "the whole bar";
        EXPECT_LE(at + entry.size(), 30u) << "bytes before the new entry is whole";
      } else {
        EXPECT_NE(answer.find(kBar.substr(0, 6)), std::string::npos) << "the whole bar, from [NEXT]";
        EXPECT_NE(answer.find("[EXIT]"), std::string::npos) << "the whole bar, to [EXIT]";
      }
    }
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
