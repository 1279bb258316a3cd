// The search: its prompt, the match rule and the result screens, checked on
// the local screen cell by cell.
#include <memory>

#include "door/door_text.h"
#include "door/list_screen.h"
#include "door/press_enter.h"
#include "door/user_info.h"
#include "tests/door/door_fixture.h"
#include "tests/support/faulty_files.h"

namespace door_test {
namespace {

using screen::AttrAt;
using screen::CharAt;
using screen::RowText;

// Seventeen cells, the width of columns 44-60 of row 20, where the page indicator stands at other
// times.
const std::string kPromptArt = "\xc4\xc4\xc4-\xc4\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4-\xc4-";
const std::string kPressEnter = "-= sMACK eNTER =-";

// What the screen showed whenever the door waited.
struct Seen {
  std::vector<std::vector<std::string>> pages;  // rows 9-19, at each press-enter prompt
  std::vector<std::string> row21;               // row 21 at each wait
  std::uint8_t row9Attr = 0;                    // colour of row 9 at the last prompt
  std::string indicator;                        // row 20 from column 44 at the last prompt
  std::uint8_t endAttr = 0;                     // colour of "[END OF SEARCH]"
};

// The search runs inside one call and waits for keys on the way, so a test cannot look at its
// screens from outside. Watch therefore plants a hook that records into seen and answers the
// prompts, and the tests compare seen after RunSearch returns. Watch does not reset seen; a test
// that loops over cases assigns a fresh Seen itself.
class SearchTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ResetUserInfo();
  }

  // At every wait: note row 21; at a press-enter prompt note rows 9-19 and
  // answer with the next of answers (Enter once they are used up).
  void Watch(const std::string& answers = "") {
    keyboard.checks.clear();
    // Shared, because the function is copied each time it is queued: all the copies must take
    // their answers from the same string, or each would start again at the first one.
    auto left = std::make_shared<std::string>(answers);
    watcher = std::make_shared<std::function<void()>>();
    // The lambda holds a plain pointer to its own function. Capturing the shared_ptr instead would
    // make the function own itself and never be freed; the member watcher keeps the target alive
    // while copies of it are queued.
    std::function<void()>* hook = watcher.get();
    *hook = [this, hook, left] {
      seen.row21.push_back(RowText(21));
      // The text spans columns 32-50 with two blanks on either side, so column 34 is its opening
      // bracket, the cell whose colour is noted.
      if (RowText(21, 32, 50) == "  [END OF SEARCH]  ") seen.endAttr = AttrAt(34, 21);
      if (RowText(21, 33, 49) == kPressEnter) {
        std::vector<std::string> rows;
        for (int y = 9; y <= 19; ++y) rows.push_back(RowText(y, 5, 60));
        seen.pages.push_back(rows);
        seen.row9Attr = AttrAt(5, 9);
        seen.indicator = RowText(20, 44, 60);
        char key = '\r';
        if (!left->empty()) {
          key = left->front();
          left->erase(0, 1);
        }
        keyboard.Type(std::string(1, key));
      }
      // Queues the hook again for the next wait. This is also why the queue must be cleared once
      // the search is over.
      keyboard.checks.push_back(*hook);
    };
    keyboard.checks.push_back(*hook);
  }
  bool SawEndOfSearch() const {
    // Offset 31 in the row string is column 32, so these 19 characters are the cells that Watch
    // compares as columns 32-50.
    for (const std::string& r : seen.row21)
      if (r.substr(31, 19) == "  [END OF SEARCH]  ") return true;
    return false;
  }
  // Types text and Enter at the search prompt and runs the search as the
  // browse loop does.
  void RunSearch(const std::string& text) {
    // The keys go in before the prompt runs, since PromptInput returns only after it has read its
    // Enter. It returns true when the text was left empty, and then no search is started.
    keyboard.Type(text + "\r");
    if (!PromptInput(false)) SearchList();
    keyboard.checks.clear();
  }
  // Reads just as many cells as text has, from column 5 on: the ten letters of "John Smith" give
  // columns 5-14. What follows the name in the row is not compared.
  static std::string Row(int y, const std::string& text) {
    return RowText(y, 5, 4 + static_cast<int>(text.size()));
  }
  Seen seen;
  std::shared_ptr<std::function<void()>> watcher;  // the hook Watch installs
};

// Both arguments are given in mixed case, so the folding has to happen on both sides. Letters
// above ASCII fold in pairs, as \x81 with \x9a, but keep their accents: \x82 and \x8a stay
// different. The literals with \xa5 and \xa4 are split before the "a", which would otherwise be
// read as another hex digit of the escape.
TEST_F(SearchTest, MatchTextFoldsCaseAndFindsRuns) {
  struct Case {
    const char* name;
    std::string text, field;
    bool match;
  } cases[] = {
      {"at the start", "jo", "John Smith", true},
      {"inside a word", "jo", "Bo Jones", true},
      {"upper text, lower field", "SMI", "john smith", true},
      {"at the very end", "th", "Smith", true},
      {"the whole field", "bo jones", "BO JONES", true},
      {"not a run", "js", "John Smith", false},
      {"longer than the field", "John Smithers", "John Smith", false},
      {"an empty field", "a", "", false},
      {"u diaeresis", "j\x81rg", "J\x9aRGEN", true},
      {"A diaeresis", "\x8e", "bj\x84rn", true},
      {"n tilde", "pe\xa5" "a", "Pe\xa4" "a", true},
      {"c cedilla", "\x87", "Fran\x80ois", true},
      {"e acute and grave are different letters", "\x82", "\x8a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MatchText(c.text, c.field), c.match);
  }
}

// The longest stretch of ASCII without a question mark is expected. "AB?C" gives "AB" and "A?BC"
// gives "BC", so length decides and not position; "\x8fSA \x8eNG" gives "SA " with its blank,
// three characters against two. If nothing qualifies the run is empty.
TEST_F(SearchTest, TheRunOfTheTextABasesBytesHold) {
  struct Case {
    std::string folded, run;
  } cases[] = {
      {"ZEBRA", "ZEBRA"}, {"M\x9aLLER", "LLER"}, {"O'BRIEN", "O'BRIEN"}, {"A?BC", "BC"},
      {"AB?C", "AB"},     {"?", ""},               {"\x8e", ""},             {"", ""},
      {"JO SMITH", "JO SMITH"}, {"\x8f" "SA \x8eNG", "SA "},
  };
  for (const Case& c : cases) EXPECT_EQ(AsciiRunOf(c.folded), c.run) << c.folded;
}

TEST_F(SearchTest, PromptTextsAndField) {
  struct Case {
    const char* handles;
    bool view;
    const char* label;
  } cases[] = {
      {"Y", false, "HANDLE TO SEARCH FOR: ["},
      {"y", false, "HANDLE TO SEARCH FOR: ["},
      {"N", false, "  NAME TO SEARCH FOR: ["},
      {"Y", true, "   USERS NAME/HANDLE: ["},
      {"N", true, "   USERS NAME/HANDLE: ["},
  };
  WriteUsers({});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.handles) + (c.view ? " view" : " search"));
    WriteConfig("100", c.handles);
    ReadConfig();
    // The backquote has to come out as an ordinary character, both in the kept text and in the
    // field on the screen.
    Search.SearchText = "`Ab";
    keyboard.Type("\r");  // Enter keeps the text offered
    EXPECT_FALSE(PromptInput(c.view));
    EXPECT_EQ(Search.SearchText.str(), "`Ab");
    EXPECT_EQ(RowText(21, 2, 3), "  ");
    // The labels are padded on the left to 23 cells, so the field begins at column 27 whichever
    // one is shown.
    EXPECT_EQ(RowText(21, 4, 26), c.label);
    EXPECT_EQ(AttrAt(4, 21), 15);
    // Forty field cells and the closing bracket: three of text, 37 dots and one bracket fill
    // columns 27-67.
    EXPECT_EQ(RowText(21, 27, 67), "`Ab" + std::string(37, '.') + "]");
    EXPECT_EQ(AttrAt(27, 21), 3);
    EXPECT_EQ(RowText(21, 68, 79), std::string(12, ' '));
  }
  // Typing replaces the text; the field takes 40 characters at most.
  keyboard.Type(std::string(45, 'x') + "\r");
  EXPECT_FALSE(PromptInput(false));
  EXPECT_EQ(Search.SearchText.str(), std::string(40, 'x'));
  // Starts from the forty x's that the step before left in SearchText. Erasing them all leaves an
  // empty text, for which PromptInput returns true.
  keyboard.Type("\x08\x19\r");  // Backspace, then Ctrl-Y erases the line
  EXPECT_TRUE(PromptInput(false));
}

TEST_F(SearchTest, WhatMatches) {
  // Each user guards against a wrong field being searched. "jo" is in Ann Lee's location but not
  // in her name, and John Smith has it in his name but not in his handle, so he must drop out when
  // handles are searched.
  const std::vector<TestUser> users = {{"John Smith", "Smithy", "Springfield", 1, 2},
                                       {"Ann Lee", "", "Jonesville", 3, 4},
                                       {"Bo Jones", "Jojo", "Rivertown", 5, 6},
                                       {"J\x81rgen M\x81ller", "", "Bern", 7, 8}};
  struct Case {
    const char* name;
    const char* handles;
    std::string text;
    std::vector<std::string> rows;  // from row 9; empty: no match
  } cases[] = {
      {"jo finds John Smith and Bo Jones", "N", "jo", {"John Smith", "Bo Jones"}},
      {"upper case finds the same", "N", "JO", {"John Smith", "Bo Jones"}},
      {"location is not searched", "N", "ville", {}},
      {"accented letters fold", "N", "M\x9aLLER", {"J\x81rgen M\x81ller"}},
      {"handles when UseHandles is Y", "Y", "jo", {"Jojo"}},
      {"a user without a handle never matches", "y", "Ann", {}},
      {"longer than every field", "N", "John Smith of Springfield", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUsers(users);
    WriteConfig("100", c.handles);
    ShowFirstPage();
    keyboard.checks.clear();
    seen = Seen{};
    Watch();
    RunSearch(c.text);
    if (c.rows.empty()) {
      ASSERT_TRUE(seen.pages.empty());
      EXPECT_EQ(RowText(21, 34, 44), "[NOT FOUND]");
      continue;
    }
    ASSERT_EQ(seen.pages.size(), 1u);
    const std::vector<std::string>& page = seen.pages[0];
    // Index i is screen row 9 + i. Rows past the expected matches must be blank over all 56 cells,
    // which shows that the list page was cleared before the results were drawn.
    for (std::size_t i = 0; i < 11; ++i) {
      if (i < c.rows.size()) {
        EXPECT_EQ(page[i].substr(0, c.rows[i].size()), c.rows[i]) << i;
      } else {
        EXPECT_EQ(page[i], std::string(56, ' ')) << i;
      }
    }
    EXPECT_TRUE(SawEndOfSearch());
  }
}

TEST_F(SearchTest, ResultRowAndTheEnd) {
  WriteUsers({{"John Smith", "", "Springfield", 12, 345}, {"Ann Lee", "", "Rivertown", 1, 2}});
  // Written out by hand to set the fourth line, the list colour, to 10, the value row9Attr is
  // compared with below.
  WriteFile("VOK_USER.CFG", dir + "\r\n100\r\nN\r\n10\r\n<hidden>\r\n0\r\n");
  ShowFirstPage();
  Watch();
  RunSearch("smith");
  // Results in ListColour, the indicator covered by line art.
  ASSERT_EQ(seen.pages.size(), 1u);
  // The name starts at column 5, the location at 24 (10 letters and 9 blanks later), and the two
  // counts end at columns 51 and 58.
  EXPECT_EQ(seen.pages[0][0], "John Smith" + std::string(9, ' ') + "Springfield" + std::string(15, ' ') +
                                  "12    345  ");
  EXPECT_EQ(seen.pages[0][1], std::string(56, ' '));
  EXPECT_EQ(seen.row9Attr, 10);
  EXPECT_EQ(seen.indicator, kPromptArt);
  EXPECT_EQ(seen.endAttr, 15);
  EXPECT_TRUE(Search.SearchText.empty());
  // The page is back.
  EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/1] =-\xc4-");
  EXPECT_EQ(Row(9, "John Smith"), "John Smith");
  EXPECT_EQ(Row(10, "Ann Lee"), "Ann Lee");
}

// A screen that is exactly full must not be followed by an empty one: 11 matches give one prompt,
// 12 give two, and 23 = 2 * 11 + 1 give three with a single row on the last.
TEST_F(SearchTest, ScreensOfEleven) {
  struct Case {
    int matches;
    std::size_t prompts;
    const char* firstOfLast;  // row 9 at the last prompt
    int blankFrom;            // first blank row index at the last prompt
  } cases[] = {{11, 1, "User 1 ", 11}, {12, 2, "User 12", 1}, {23, 3, "User 23", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matches);
    WriteUsers(Numbered(c.matches));
    WriteConfig();
    ShowFirstPage();
    seen = Seen{};
    Watch();
    RunSearch("user");
    ASSERT_EQ(seen.pages.size(), c.prompts);
    // The blank after the 1 matters: without it "User 1" would also match the start of "User 11".
    EXPECT_EQ(seen.pages[0][0].substr(0, 7), "User 1 ");
    EXPECT_EQ(seen.pages[0][10].substr(0, 7), "User 11");
    const std::vector<std::string>& last = seen.pages.back();
    EXPECT_EQ(last[0].substr(0, 7), c.firstOfLast);
    for (std::size_t i = static_cast<std::size_t>(c.blankFrom); i < 11; ++i)
      EXPECT_EQ(last[i], std::string(56, ' ')) << i;
    EXPECT_TRUE(SawEndOfSearch());
    EXPECT_TRUE(Search.SearchText.empty());
  }
}

// Thirty matches would fill three screens, so both answers stop the search before its end: "s" at
// the first prompt, "\rS" at the second after Enter has passed the first. Each answer uses up one
// prompt, hence as many pages as characters.
TEST_F(SearchTest, SAtAPromptStopsAtOnce) {
  WriteUsers(Numbered(30));
  WriteConfig();
  ShowFirstPage();
  for (const char* answers : {"s", "\rS"}) {
    SCOPED_TRACE(answers);
    seen = Seen{};
    Watch(answers);
    // A stopped search leaves its text in place, so the second round would otherwise begin with
    // "user" already offered.
    Search.SearchText.clear();
    RunSearch("user");
    EXPECT_EQ(seen.pages.size(), std::string(answers).size());
    EXPECT_FALSE(SawEndOfSearch());
    EXPECT_TRUE(PressEnterPrompt.StopFlag);
    // The browse loop reloads the page; the search itself leaves it.
    EXPECT_EQ(Search.SearchText.str(), "user");
    EXPECT_EQ(RowText(20, 44, 60), kPromptArt);
  }
}

TEST_F(SearchTest, NoMatchKeepsTheTextForTheNextPrompt) {
  WriteUsers({{"John Smith", "", "Springfield", 1, 2}});
  WriteConfig();
  ShowFirstPage();
  // Runs without Watch, because a search with no match shows no press-enter prompt that would need
  // an answer.
  RunSearch("zorro");
  EXPECT_EQ(Search.SearchText.str(), "zorro");
  EXPECT_EQ(RowText(21, 34, 44), "[NOT FOUND]");
  EXPECT_EQ(AttrAt(34, 21), 15);
  EXPECT_EQ(RowText(20, 44, 60), kPromptArt);  // stays until a page is drawn
  EXPECT_EQ(Row(9, "John Smith"), "John Smith");
  // VIEW NFO offers it again; a first typed key replaces it.
  keyboard.Type("\r");
  // Both prompts share Search.SearchText, which is how the text of a failed search turns up in the
  // other one.
  EXPECT_FALSE(PromptInput(true));
  EXPECT_EQ(RowText(21, 27, 31), "zorro");
  EXPECT_EQ(Search.SearchText.str(), "zorro");
  keyboard.Type("jo\r");
  EXPECT_FALSE(PromptInput(false));
  EXPECT_EQ(Search.SearchText.str(), "jo");
}

TEST_F(SearchTest, EmptyUserFileShowsNothing) {
  WriteUsers({}, std::string(500, 'x'));  // a partial record is no record
  WriteConfig();
  ShowFirstPage();
  DrawFooter();
  const std::string footer = RowText(21);
  // SearchList is called directly, since PromptInput would itself draw on row 21. An unchanged
  // tick count and footer then show that the search returned without waiting or drawing there.
  const std::uint32_t before = clock.ticks;
  Search.SearchText = "a";
  SearchList();
  EXPECT_EQ(clock.ticks, before);  // no prompt, no message
  EXPECT_EQ(RowText(21), footer);
  EXPECT_EQ(Search.SearchText.str(), "a");
}

TEST_F(SearchTest, ReadsTheFileInBlocks) {
  WriteUsers(Numbered(1000), std::string(100, 'x'));
  WriteConfig();
  ShowFirstPage();
  fakes::FaultyFiles files;
  // Put in place after the first page is drawn, so that the reads of that page are not counted
  // with those of the search.
  host::ScopedHost<host::Files> guard(files);
  Search.SearchText = "user 999";
  Watch();
  SearchList();
  keyboard.checks.clear();
  ASSERT_EQ(seen.pages.size(), 1u);
  EXPECT_EQ(seen.pages[0][0].substr(0, 9), "User 999 ");
  // Fewer than 40 reads for 1000 records means more than 25 records to a read on average; reading
  // them one by one would fail here.
  EXPECT_LT(files.reads, 40);  // 1000 records, far fewer reads
}

TEST_F(SearchTest, FromTheBarAStoppedSearchGivesThePageBack) {
  WriteUsers(Numbered(30));
  WriteConfig();
  ShowFirstPage();
  // The checks run in the order they are queued, one at each wait once the typed keys are used up:
  // the first at the press-enter prompt, the second back in the menu.
  keyboard.checks.push_back([&] {
    EXPECT_EQ(RowText(9, 5, 11), "User 1 ");
    EXPECT_EQ(RowText(21, 33, 49), kPressEnter);
    keyboard.Type("s");
  });
  keyboard.checks.push_back([&] {
    // Back in the bar menu: the page and its indicator drawn again, the
    // text forgotten, the bar on the art line.
    EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/3] =-\xc4-");
    EXPECT_EQ(RowText(9, 5, 11), "User 1 ");
    EXPECT_EQ(RowText(10, 5, 11), "User 2 ");
    // Here Browse has cleaned up after the stop. SearchList alone leaves both the text and the art
    // line, as SAtAPromptStopsAtOnce checks.
    EXPECT_TRUE(Search.SearchText.empty());
    EXPECT_EQ(RowText(21, 14, 19), "[NEXT]");
    EXPECT_EQ(CharAt(2, 21), '\xb0');
    keyboard.Keys("<\r");
  });
  keyboard.Keys(">>>>>\ruser\r");
  EXPECT_EQ(Browse(), 0);
  // An empty queue proves that both checks ran; without this, a check that was never reached would
  // pass unnoticed.
  EXPECT_TRUE(keyboard.checks.empty());
}

}  // namespace
}  // namespace door_test
