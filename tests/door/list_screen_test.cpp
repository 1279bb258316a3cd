// The list screen, the bar menu and the browse loop, checked on the local
// screen cell by cell.
#include <cstring>

#include "door/door_text.h"
#include "door/list_screen.h"
#include "door/press_enter.h"
#include "tests/door/door_fixture.h"
#include "util/text.h"

namespace door_test {
namespace {

using screen::AttrAt;
using screen::CharAt;
using screen::RowText;

// The entry the bar shows in white.
std::string SelectedEntry() {
  std::string s;
  for (int x = 14; x <= 65; ++x)
    if (AttrAt(x, 21) == 15) s += CharAt(x, 21);
  return s;
}

class ListTest : public DoorTest {
 protected:
  // The page indicator's text from column 44 of row 20.
  static std::string Indicator(int len) { return RowText(20, 44, 43 + len); }
  // The list row of slot s, columns 5-60.
  static std::string ListRow(int s) { return RowText(8 + s, 5, 60); }
  static std::string Blank() { return std::string(56, ' '); }
};

TEST_F(ListTest, FirstPageRowsIndicatorAndBar) {
  WriteUsers({{"John Smith", "Jono", "Springfield", 12, 345},
              {"Ann Lee", "", "Rivertown", 1234567, 123456}});
  WriteConfig();
  ShowFirstPage();
  EXPECT_EQ(Indicator(18), "-= PaGE [1/1] =-\xc4-");
  EXPECT_EQ(AttrAt(44, 20), 8);
  EXPECT_EQ(AttrAt(47, 20), 3);
  EXPECT_EQ(RowText(9, 5, 34), std::string("John Smith") + std::string(9, ' ') + "Springfield");
  EXPECT_EQ(RowText(9, 50, 58), "12    345");
  EXPECT_EQ(AttrAt(5, 9), 7);  // ListColour
  // Long numbers run on into the next column and up to column 61.
  EXPECT_EQ(RowText(10, 50, 61), "123456123456");
  EXPECT_EQ(ListRow(3), Blank());
  EXPECT_EQ(ListRow(11), Blank());
}

TEST_F(ListTest, HandlesWhenConfigured) {
  WriteUsers({{"John Smith", "Jono", "Springfield", 1, 2}, {"Ann Lee", "", "Rivertown", 3, 4}});
  WriteConfig("100", "y");
  ShowFirstPage();
  EXPECT_EQ(RowText(9, 5, 8), "Jono");
  // No handle: the name column stays empty, the rest is listed.
  EXPECT_EQ(RowText(10, 5, 32), std::string(19, ' ') + "Rivertown");
}

TEST_F(ListTest, EmptyNameEndsThePage) {
  WriteUsers({{"One", "", "A", 1, 1}, {"", "", "Hidden", 2, 2}, {"Three", "", "C", 3, 3}});
  WriteConfig();
  ShowFirstPage();
  EXPECT_EQ(RowText(9, 5, 7), "One");
  EXPECT_EQ(ListRow(2), Blank());
  EXPECT_EQ(ListRow(3), Blank());
}

TEST_F(ListTest, EmptyUserFile) {
  WriteUsers({});
  WriteConfig();
  ShowFirstPage();
  EXPECT_EQ(Indicator(18), "-= PaGE [1/1] =-\xc4-");
  for (int s = 1; s <= 11; ++s) EXPECT_EQ(ListRow(s), Blank()) << s;
}

TEST_F(ListTest, FieldsShowAsTheTextTheyAre) {
  // Fields a caller typed at sign-up: colour codes, macro codes, a command
  // and terminal sequences must show, not act.
  WriteUsers({{"`S:Evil`f12:", "", "\x18rm -rf x|\x0bX", 1, 1},
              {"\x1b[2J\x16\x01\x0c", "", "\x06" "A\x7f", 2, 2}});
  WriteConfig();
  ShowFirstPage();
  EXPECT_EQ(RowText(9, 5, 16), "`S:Evil`f12:");
  EXPECT_EQ(RowText(9, 24, 35), ".rm -rf x|.X");
  EXPECT_EQ(RowText(10, 5, 11), ".[2J...");
  EXPECT_EQ(RowText(10, 24, 26), ".A.");
  EXPECT_EQ(AttrAt(5, 9), 7);                        // no colour code acted
  EXPECT_EQ(Indicator(18), "-= PaGE [1/1] =-\xc4-");  // nothing cleared the screen
}

TEST_F(ListTest, FieldTextDoublesBackquotesAndDotsControls) {
  EXPECT_EQ(FieldText("a`b").str(), "a``b");
  EXPECT_EQ(FieldText(std::string("\x00\x1f\x7f\x80\xff", 5)).str(), std::string("...\x80\xff"));
}

// One choice of the bar and what the screen shows when the loop waits
// for the next key.
struct NavStep {
  const char* name;
  const char* keys;  // "<" and ">" are the cursor keys
  int page;
  const char* firstUser;  // column 5 of row 9 onwards
  const char* selected;   // the bar's white entry
};

void RunSteps(ScriptKeyboard& keyboard, const std::vector<NavStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const NavStep& s = steps[i];
    keyboard.checks.push_back([&keyboard, s, next = i + 1 < steps.size() ? steps[i + 1].keys : "\r"] {
      SCOPED_TRACE(s.name);
      EXPECT_EQ(UserList.CurrentPage, s.page);
      EXPECT_EQ(RowText(9, 5, 4 + static_cast<int>(std::strlen(s.firstUser))), s.firstUser);
      EXPECT_EQ(SelectedEntry(), s.selected);
      keyboard.Keys(next);
    });
  }
}

TEST_F(ListTest, PagingAndTheBarsStartingEntry) {
  WriteUsers(Numbered(25));  // pages of 11, 11 and 3
  WriteConfig();
  ShowFirstPage();
  const std::vector<NavStep> steps = {
      {"first page starts on NEXT", "", 1, "User 1 ", "[NEXT]"},
      {"NEXT", "\r", 2, "User 12", "[NEXT]"},
      {"NEXT to the last page starts on EXIT", "\r", 3, "User 23", " [EXIT]"},
      {"NEXT on the last page changes nothing", "<<<<<<\r", 3, "User 23", " [EXIT]"},
      {"BACK keeps the bar on BACK", "<<<<<\r", 2, "User 12", " [BACK]"},
      {"BACK to page 1 starts on NEXT", "\r", 1, "User 1 ", "[NEXT]"},
      {"BACK on page 1 changes nothing", ">\r", 1, "User 1 ", "[NEXT]"},
      {"END", ">>\r", 3, "User 23", " [EXIT]"},
      {"TOP", "<<<\r", 1, "User 1 ", "[NEXT]"},
      {"left from NEXT wraps to EXIT, right from EXIT to NEXT", "<><>>\r", 1, "User 1 ", "[NEXT]"},
      {"upper-case K and M move like the cursor keys, I does nothing", "KMMMIM<\r", 3, "User 23", " [EXIT]"},
  };
  RunSteps(keyboard, steps);
  EXPECT_EQ(Browse(), 0);
  EXPECT_TRUE(keyboard.checks.empty());
  // EXIT shows the end banner.
  EXPECT_EQ(RowText(1, 1, 31), "[V\xadK] USERLIST V0.5 - VORTaN 96");
  EXPECT_EQ(AttrAt(2, 1), 12);
}

TEST_F(ListTest, IndicatorLeftoverFromPage10To9) {
  WriteUsers(Numbered(11 * 10 + 1));  // 11 pages
  WriteConfig();
  ShowFirstPage();
  UserList.CurrentPage = 10;
  ReloadPage();
  EXPECT_EQ(Indicator(20), "-= PaGE [10/11] =-\xc4-");
  UserList.CurrentPage = 9;
  ReloadPage();
  // One character shorter: the old last "-" stays behind.
  EXPECT_EQ(Indicator(20), "-= PaGE [9/11] =-\xc4--");
}

TEST_F(ListTest, ShortLastPageBlanksItsRows) {
  WriteUsers(Numbered(13));
  WriteConfig();
  ShowFirstPage();
  NextPage();
  EXPECT_EQ(RowText(9, 5, 11), "User 12");
  EXPECT_EQ(RowText(10, 5, 11), "User 13");
  for (int s = 3; s <= 11; ++s) EXPECT_EQ(ListRow(s), Blank()) << s;
}

TEST_F(ListTest, BarLayout) {
  for (int pos = 1; pos <= 7; ++pos) {
    SCOPED_TRACE(pos);
    Bar.BarPos = pos;
    DrawBar();
    EXPECT_EQ(RowText(21, 14, 65), "[NEXT] [BACK] [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]");
  }
  Bar.BarPos = kSecret;
  DrawBar();
  EXPECT_EQ(RowText(21, 30, 37), "[SECRET]");
  DrawFooter();
  EXPECT_EQ(RowText(21, 2, 79).size(), 78u);
  EXPECT_EQ(CharAt(2, 21), '\xb0');
  EXPECT_EQ(CharAt(79, 21), '\xb0');
  EXPECT_EQ(CharAt(80, 21), ' ');
}

TEST_F(ListTest, LowerCaseIOpensTheCreditsAtOnce) {
  WriteUsers(Numbered(3));
  WriteConfig();
  ShowFirstPage();
  keyboard.checks.push_back([&] {
    EXPECT_EQ(RowText(9, 21, 39), "!! SECRET SCREEN !!");
    EXPECT_EQ(AttrAt(21, 9), 12);
    EXPECT_EQ(RowText(14, 8, 26), "Anyway.. Greetz to:");
    EXPECT_EQ(AttrAt(8, 15), 3);
    EXPECT_EQ(RowText(19, 6, 35), "This c00l door coded by VORTaN");
    EXPECT_EQ(AttrAt(6, 19), 14);
    EXPECT_EQ(RowText(21, 33, 49), "-= sMACK eNTER =-");
    keyboard.Type("x");
  });
  keyboard.checks.push_back([&] {
    // The list is back, the art line redrawn, the bar on NEXT.
    EXPECT_EQ(RowText(9, 5, 10), "User 1");
    EXPECT_EQ(CharAt(2, 21), '\xb0');
    EXPECT_EQ(SelectedEntry(), "[NEXT]");
    EXPECT_FALSE(PressEnterPrompt.StopFlag);
    keyboard.Keys("<\r");
  });
  keyboard.Keys(">>i");
  EXPECT_EQ(Browse(), 0);
  EXPECT_TRUE(keyboard.checks.empty());
}

TEST_F(ListTest, PressEnterSetsStopFlagForS) {
  for (const char* key : {"s", "S", "x", "\r"}) {
    SCOPED_TRACE(key);
    keyboard.Type(key);
    PressEnter();
    EXPECT_EQ(PressEnterPrompt.StopFlag, UpperChar(key[0]) == 'S');
    EXPECT_TRUE(keyboard.keys.empty());
  }
}

TEST_F(ListTest, AnimationsStopWhenAKeyWaits) {
  keyboard.Type("x");
  std::uint32_t before = clock.ticks;
  EXPECT_TRUE(AnimateSideBars());
  EXPECT_GT(clock.ticks, before);  // frame 1 waits 60 ms first
  EXPECT_EQ(AttrAt(3, 16), 7);
  EXPECT_EQ(CharAt(61, 16), '\xb3');
  before = clock.ticks;
  EXPECT_TRUE(AnimateTitle());
  EXPECT_EQ(clock.ticks, before);  // step 1 returns before its wait
  EXPECT_EQ(RowText(7, 10, 38), "L  -=-   I   -=-   S  -=-   T");
  EXPECT_EQ(AttrAt(10, 7), 8);
  DrawSideBars();
  for (int y = 9; y <= 16; ++y) EXPECT_EQ(AttrAt(3, y), 8) << y;
  EXPECT_EQ(DoorReadKey(), 'x');
}

}  // namespace
}  // namespace door_test
