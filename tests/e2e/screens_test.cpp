// The sysop's drawn terminal fed a read at a time: a character the reads cut
// in two shows as itself, in its colour, wherever the cut falls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/screens.h"

namespace e2e {
namespace {

TEST(DrawnTerminalTest, ACharacterCutBetweenReadsShowsWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    int x;                 // column of the cut character on row 1
    std::uint8_t ch, attr;
  } cases[] = {
      {"three bytes, cut after two", {"ab\xE2\x94", "\x82"}, 3, 0xB3, 0x07},
      {"three bytes, cut after one", {"ab\xE2", "\x94\x82"}, 3, 0xB3, 0x07},
      {"three bytes, one a read", {"ab\xE2", "\x94", "\x82"}, 3, 0xB3, 0x07},
      {"two bytes", {"ab\xC3", "\xA9"}, 3, 0x82, 0x07},
      {"after a colour change", {"\x1b[0;30;40;1mab\xE2\x94", "\x82"}, 3, 0xB3, 0x08},
      {"after a whole one", {"\xE2\x94\x82" "a\xE2\x94", "\x82"}, 3, 0xB3, 0x07},
      {"the read before ends at the boundary", {"ab", "\xE2\x94\x82"}, 3, 0xB3, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnTerminal t;
    for (const std::string& r : c.reads) t.Feed(r);
    t.Feed("z");
    PcScreen s = t.Screen();
    EXPECT_EQ(s.Char(c.x, 1), c.ch) << s.Text(1, 1);
    EXPECT_EQ(s.Attr(c.x, 1), c.attr);
    EXPECT_EQ(s.Char(c.x + 1, 1), 'z') << s.Text(1, 1);
    EXPECT_EQ(t.CursorX(), c.x + 2);
  }
}

// A character still cut at the end of a read waits for the rest; bytes that
// cannot start a character are not held back.
TEST(DrawnTerminalTest, OnlyAnUnfinishedCharacterWaits) {
  DrawnTerminal t;
  t.Feed("ab\xE2\x94");
  EXPECT_EQ(t.CursorX(), 3);
  EXPECT_EQ(t.Screen().Char(3, 1), ' ');
  t.Feed("\x82");
  EXPECT_EQ(t.CursorX(), 4);
  EXPECT_EQ(t.Screen().Char(3, 1), 0xB3);

  DrawnTerminal stray;
  stray.Feed("a\x82");  // a continuation byte with no start: drawn at once
  EXPECT_EQ(stray.CursorX(), 3);
  EXPECT_EQ(stray.Screen().Char(2, 1), '?');
}

}  // namespace
}  // namespace e2e
