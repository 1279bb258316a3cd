// The user list as a caller and a sysop use it: each scenario types on the
// caller's terminal over a real link, then checks that the caller's screen
// equals the local screen (the exact capture, rows 1-23) and the sysop's
// drawn terminal (all 25 rows), and that the screen shows what the door
// draws there: the first page, the bar, paging, the information screen, the
// search, the credits and the end banner, for ANSI, AVATAR and plain
// callers and the three list styles.
#include <gtest/gtest.h>

#include "tests/e2e/door_session.h"

namespace e2e {
namespace {

constexpr int kBarRow = 21;
const std::string kBar = "[NEXT] [BACK] [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]";
const std::string kHidden = "-= pRIVATE =-";

// 25 users, three pages; 13 of them have "son" in the name.
std::string UserFile() {
  static const char* kNames[] = {
      "Ann Larsson",   "Bo Jensen",     "Cy Moss",        "Dee Andersson", "Eli Hudson",
      "Fay Carlsson",  "Gus Tanaka",    "Hal Nilsson",    "Ida Berg",      "Jon Madsen",
      "Kim Persson",   "Lou Grant",     "Mia Robson",     "Ned Olsen",     "Ola Svensson",
      "Pia Dawson",    "Quin Harris",   "Rob Jackson",    "Sue Watson",    "Tim Lee",
      "Uma Wilson",    "Vic Stone",     "Wes Patterson",  "Xi Chen",       "Yan Ma"};
  std::string s;
  int i = 0;
  for (const char* n : kNames) {
    ++i;
    s += std::string("users.bbs=") + n + ";H" + std::to_string(i) + ";Town" + std::to_string(i) + ";" +
         std::to_string(i * 3) + ";" + std::to_string(i * 7) + ";20;555-01" + std::to_string(10 + i) +
         ";555-02" + std::to_string(10 + i) + ";" + std::to_string(i) + " Main St;Flat " + std::to_string(i) +
         ";;01-02-93;03-04-96;05-06-70;" + std::to_string(i % 2) + "\n";
  }
  return s;
}
constexpr int kSonMatches = 13;

SessionOptions DoorOptions(Emulation e = Emulation::kAnsi, int style = 0, std::string board = {},
                           Link link = Link::kTelnet) {
  SessionOptions o;
  o.link = link;
  o.emulation = e;
  o.board = "exitinfo.totalcalls=4711\nuser.security=100\n" + UserFile() + board;
  o.config = {"", "100", "N", "7", kHidden, std::to_string(style)};
  return o;
}

// No cell is left out of the comparison.
bool None(int, int) { return false; }
// The blinking press-enter prompt on row 21.
bool PromptRow(int, int y) { return y == kBarRow; }

// The caller's screen and the drawn terminal agree with the exact capture.
void ExpectScreensAgree(DoorSession& s, bool (*skip)(int, int) = None, int settleMs = 3000) {
  s.Settle(200, settleMs);
  std::optional<PcScreen> cap = s.Capture();
  ASSERT_TRUE(cap.has_value()) << "no capture";
  s.Pump(50);
  EXPECT_EQ(Differences(s.Caller(), *cap, 1, 23, skip), "") << "caller:\n" << s.Caller().Text() << "local:\n"
                                                           << cap->Text();
  EXPECT_EQ(Differences(s.Drawn(), *cap, 1, kRows, skip), "") << "drawn:\n" << s.Drawn().Text() << "local:\n"
                                                             << cap->Text();
}

// The bar entry that stands in white.
std::string SelectedEntry(const PcScreen& sc) {
  std::string row = sc.Row(kBarRow);
  std::size_t at = row.find("[NEXT]");
  if (at == std::string::npos) return "";
  std::string out;
  for (std::size_t i = at; i < at + kBar.size(); ++i) {
    int x = static_cast<int>(i) + 1;
    if ((sc.Attr(x, kBarRow) & 0x0F) == 15 && row[i] != ' ') out += row[i];
  }
  return out;
}

// The board ends the session (SIGTERM); everything is left as a board
// expects, with the bar hidden as the door left it.
void Finish(DoorSession& s) {
  s.Signal(SIGTERM);
  ExpectSessionEnd(s, s.WaitExit(), "Terminated by signal SIGTERM.", 10);
}

bool Started(DoorSession& s) {
  return s.Made() && s.CallerShows("PaGE [1/3]", 8000) && s.CallerShows("[EXIT]");
}

// SEARCH chosen from the first page, and its prompt up.
bool AtSearchPrompt(DoorSession& s) {
  s.CallerChooses(6);
  return s.CallerShows("NAME TO SEARCH FOR: [");
}

TEST(DoorScreensTest, FirstPageShowsElevenUsersTheCountsAndTheBar) {
  DoorSession s(DoorOptions());
  ASSERT_TRUE(Started(s)) << s.Caller().Text();
  ExpectScreensAgree(s);
  PcScreen sc = s.Caller();
  EXPECT_EQ(sc.Row(9, 5, 60).substr(0, 11), "Ann Larsson");
  EXPECT_EQ(sc.Row(9, 24, 28), "Town1");
  EXPECT_EQ(sc.Row(19, 5, 15), "Kim Persson");
  EXPECT_EQ(sc.Row(20, 44, 58), "-= PaGE [1/3] =");
  EXPECT_EQ(sc.Row(14, 66, 67), "25");
  EXPECT_EQ(sc.Row(18, 66, 69), "4711");
  EXPECT_EQ(sc.Row(kBarRow, 14, 65), kBar);
  EXPECT_EQ(SelectedEntry(sc), "[NEXT]");
  EXPECT_EQ(sc.Attr(5, 9) & 0x0F, 7) << "the list colour";
  Finish(s);
}

TEST(DoorScreensTest, EveryBarEntryLightsUpInTurnAndTheBarWraps) {
  DoorSession s(DoorOptions());
  ASSERT_TRUE(Started(s));
  const char* order[] = {"[BACK]", "[END]", "[TOP]", "[VIEWNFO]", "[SEARCH]", "[EXIT]", "[NEXT]"};
  for (const char* want : order) {
    SCOPED_TRACE(want);
    s.CallerRight();
    EXPECT_TRUE(s.WaitFor([&] { return SelectedEntry(s.Caller()) == want; })) << SelectedEntry(s.Caller());
    ExpectScreensAgree(s);
  }
  // Left from NEXT is EXIT; the letters K and M move the bar as the keys do.
  s.CallerLeft();
  EXPECT_TRUE(s.WaitFor([&] { return SelectedEntry(s.Caller()) == "[EXIT]"; }));
  s.CallerTypes("M");
  EXPECT_TRUE(s.WaitFor([&] { return SelectedEntry(s.Caller()) == "[NEXT]"; }));
  s.CallerTypes("K");
  EXPECT_TRUE(s.WaitFor([&] { return SelectedEntry(s.Caller()) == "[EXIT]"; }));
  ExpectScreensAgree(s);
  Finish(s);
}

TEST(DoorScreensTest, NextToTheLastPageAndBackAgainThenEndAndTop) {
  DoorSession s(DoorOptions());
  ASSERT_TRUE(Started(s));
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("PaGE [2/3]"));
  // The page is complete when its last row is.
  EXPECT_TRUE(s.WaitFor([&] { return s.Caller().Row(19, 5, 13) == "Vic Stone"; })) << s.Caller().Text();
  EXPECT_EQ(s.Caller().Row(9, 5, 14), "Lou Grant ");
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("PaGE [3/3]"));
  // The last page: three users, blank rows below, the bar on EXIT.
  EXPECT_TRUE(s.WaitFor([&] { return SelectedEntry(s.Caller()) == "[EXIT]"; }));
  ExpectScreensAgree(s);
  PcScreen sc = s.Caller();
  EXPECT_EQ(sc.Row(11, 5, 10), "Yan Ma");
  EXPECT_EQ(sc.Row(12, 5, 60), std::string(56, ' '));
  EXPECT_EQ(sc.Row(19, 5, 60), std::string(56, ' '));
  // BACK: page 2, the bar stays on BACK.
  s.CallerLeft(5);
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("PaGE [2/3]"));
  EXPECT_TRUE(s.WaitFor([&] { return SelectedEntry(s.Caller()) == "[BACK]"; })) << SelectedEntry(s.Caller());
  ExpectScreensAgree(s);
  // TOP from there (two to the right of BACK), then END.
  s.CallerRight(2);
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("PaGE [1/3]"));
  s.CallerRight(2);
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("PaGE [3/3]"));
  ExpectScreensAgree(s);
  Finish(s);
}

// The information screen for a caller at the private level and one below.
TEST(DoorScreensTest, ViewNfoShowsPrivateFieldsOnlyFromThePrivateLevelUp) {
  struct Case { int security; bool seesPrivate; } cases[] = {{255, true}, {100, true}, {99, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.security);
    DoorSession s(DoorOptions(Emulation::kAnsi, 0, "user.security=" + std::to_string(c.security) + "\n"));
    ASSERT_TRUE(Started(s));
    s.CallerChooses(5);
    ASSERT_TRUE(s.CallerShows("USERS NAME/HANDLE: ["));
    s.CallerTypes("hal NILSSON");  // case does not matter
    s.CallerEnter();
    ASSERT_TRUE(s.CallerShows("sMACK eNTER")) << s.Caller().Text();
    ExpectScreensAgree(s, PromptRow, 500);
    PcScreen sc = s.Caller();
    EXPECT_EQ(sc.Row(8, 4, 24), "\xb4 HAL NILSSON`S NFO \xc3");
    EXPECT_EQ(sc.Row(10, 5, 20), "NAME: Hal Nilsso");
    EXPECT_EQ(sc.Row(11, 5, 14), "HANDLE: H8");
    EXPECT_EQ(sc.Row(12, 5, 22), "CITY/GROUP: Town8 ");
    std::string home = sc.Row(13, 5, 30), birth = sc.Row(12, 39, 70);
    if (c.seesPrivate) {
      EXPECT_EQ(home.substr(0, 16), "HOME #: 555-0118") << home;
      EXPECT_EQ(sc.Row(15, 5, 26), "ADDRESS 1: 8 Main St  ");
      EXPECT_EQ(birth.substr(0, 19), "BIRTHDATE: 05-06-70");
    } else {
      EXPECT_EQ(home.substr(0, 8 + kHidden.size()), "HOME #: " + kHidden) << home;
      EXPECT_EQ(sc.Attr(13, 13) & 0x0F, 8) << "the hidden text in dark grey";
      EXPECT_EQ(sc.Row(15, 16, 15 + static_cast<int>(kHidden.size())), kHidden);
      EXPECT_EQ(birth.substr(0, 11 + kHidden.size()), "BIRTHDATE: " + kHidden);
    }
    EXPECT_EQ(sc.Row(18, 5, 15), "SEX: FEMALE");  // Sex 0
    EXPECT_EQ(sc.Row(13, 39, 51), "SECURITY: 20 ");
    EXPECT_EQ(sc.Row(15, 39, 50), "UPLOADS: 24 ");
    // Any key: the list comes back with its heading.
    s.CallerTypes("x");
    ASSERT_TRUE(s.CallerShows("PaGE [1/3]"));
    ASSERT_TRUE(s.CallerShows("NAME/HANDLE"));
    EXPECT_TRUE(s.WaitFor([&] { return s.Caller().Row(19, 5, 15) == "Kim Persson"; }));
    ExpectScreensAgree(s);
    // A name nobody has blinks [NOT FOUND].
    s.CallerChooses(5);
    ASSERT_TRUE(s.CallerShows("USERS NAME/HANDLE: ["));
    s.CallerTypes("Hal");
    s.CallerEnter();
    EXPECT_TRUE(s.CallerShows("[NOT FOUND]"));
    Finish(s);
  }
}

TEST(DoorScreensTest, SearchWithMoreThanElevenMatchesAndWithNone) {
  DoorSession s(DoorOptions());
  ASSERT_TRUE(Started(s));
  ASSERT_TRUE(AtSearchPrompt(s)) << s.Caller().Text();
  s.CallerTypes("SON");
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("sMACK eNTER")) << s.Caller().Text();
  ExpectScreensAgree(s, PromptRow, 500);
  // The first eleven matches in file order, the page indicator covered.
  PcScreen sc = s.Caller();
  EXPECT_EQ(sc.Row(9, 5, 15), "Ann Larsson");
  EXPECT_EQ(sc.Row(10, 5, 17), "Dee Andersson");
  EXPECT_EQ(sc.Row(19, 5, 14), "Sue Watson");
  EXPECT_FALSE(sc.Shows("PaGE ["));
  // The next screen: the two other matches, the rest blank.
  s.CallerEnter();
  ASSERT_TRUE(s.WaitFor([&] { return s.Caller().Row(9, 5, 14) == "Uma Wilson"; })) << s.Caller().Text();
  ASSERT_TRUE(s.WaitFor([&] { return s.Caller().Row(11, 5, 60) == std::string(56, ' '); }));
  ASSERT_TRUE(s.CallerShows("sMACK eNTER"));
  ExpectScreensAgree(s, PromptRow, 500);
  sc = s.Caller();
  EXPECT_EQ(sc.Row(10, 5, 17), "Wes Patterson");
  EXPECT_EQ(sc.Row(9 + kSonMatches - 11, 5, 60), std::string(56, ' '));
  EXPECT_EQ(sc.Row(19, 5, 60), std::string(56, ' '));
  s.CallerEnter();
  EXPECT_TRUE(s.CallerShows("[END OF SEARCH]"));
  ASSERT_TRUE(s.CallerShows("PaGE [1/3]"));
  EXPECT_TRUE(s.WaitFor([&] { return s.Caller().Row(19, 5, 15) == "Kim Persson"; }));
  ExpectScreensAgree(s);

  // No match: [NOT FOUND], and the text stays for the next prompt.
  ASSERT_TRUE(AtSearchPrompt(s)) << s.Caller().Text();
  s.CallerTypes("zzz");
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("[NOT FOUND]"));
  EXPECT_TRUE(s.WaitFor([&] { return SelectedEntry(s.Caller()) == "[NEXT]"; }));
  ExpectScreensAgree(s);
  s.CallerChooses(6);
  EXPECT_TRUE(s.WaitFor([&] { return s.Caller().Row(kBarRow, 27, 29) == "zzz"; })) << s.Caller().Text();
  Finish(s);
}

// Most terminals send DEL (0x7F) for the Backspace key: at the search
// prompt it rubs out the last letter, so "sonx" and Backspace search for
// "son"; the Delete key's ESC [ 3 ~ still deletes under the cursor.
TEST(DoorScreensTest, BackspaceSentAsDelErasesAtTheSearchPrompt) {
  DoorSession s(DoorOptions());
  ASSERT_TRUE(Started(s));
  ASSERT_TRUE(AtSearchPrompt(s)) << s.Caller().Text();
  s.CallerTypes("sonx");
  ASSERT_TRUE(s.CallerShows("sonx...."));
  s.CallerTypes("\x7f");
  EXPECT_TRUE(s.CallerShows("son....."));
  s.CallerTypes("q");
  ASSERT_TRUE(s.CallerShows("sonq...."));
  s.CallerTypes("\x1b[D\x1b[3~");  // Left, Delete: the q goes
  EXPECT_TRUE(s.CallerShows("son.....")) << s.Caller().Text();
  ExpectScreensAgree(s);
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("sMACK eNTER")) << s.Caller().Text();
  EXPECT_EQ(s.Caller().Row(9, 5, 15), "Ann Larsson");
  EXPECT_EQ(s.Caller().Row(19, 5, 14), "Sue Watson");
  Finish(s);
}

TEST(DoorScreensTest, CreditsThenExitWithTheEndBanner) {
  DoorSession s(DoorOptions());
  ASSERT_TRUE(Started(s));
  s.CallerTypes("i");
  ASSERT_TRUE(s.CallerShows("!! SECRET SCREEN !!"));
  ASSERT_TRUE(s.CallerShows("sMACK eNTER"));
  ExpectScreensAgree(s, PromptRow, 500);
  PcScreen sc = s.Caller();
  EXPECT_EQ(sc.Row(9, 21, 39), "!! SECRET SCREEN !!");
  EXPECT_EQ(sc.Attr(21, 9) & 0x0F, 12);
  EXPECT_EQ(sc.Row(14, 8, 26), "Anyway.. Greetz to:");
  EXPECT_EQ(sc.Row(19, 6, 39), "This c00l door coded by VORTaN wit");
  s.CallerEnter();
  ASSERT_TRUE(s.WaitFor([&] { return s.Caller().Row(19, 5, 15) == "Kim Persson"; }));
  EXPECT_TRUE(s.WaitFor([&] { return SelectedEntry(s.Caller()) == "[NEXT]"; }));
  ExpectScreensAgree(s);

  s.CallerLeft();  // EXIT
  s.CallerEnter();
  int code = s.WaitExit();
  EXPECT_EQ(s.Caller().Row(1, 1, 31), "[V\xadK] USERLIST V0.5 - VORTaN 96");
  EXPECT_EQ(s.Caller().Row(2), std::string(80, ' '));
  // The local screen as the door left it: the last capture, at exit.
  std::optional<PcScreen> last = s.ReadCapture();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(Differences(s.Caller(), *last, 1, 23), "");
  // The door's log line from its start; nothing else is logged for EXIT.
  std::string after = fixture::ReadBytes(s.ExitInfoPath());
  EXPECT_EQ(U16At(after, ExitInfoFields::kTimeLimit), U16At(s.ExitInfoBefore(), ExitInfoFields::kTimeLimit))
      << "no minute was charged in a session of seconds";
  ExpectSessionEnd(s, code, "  [\xc4\xc4\xc4\xcd\xcd[V\xadK USERLIST V0.5]\xcd\xcd\xc4\xc4\xc4]  ", 10);
}

// The sysop brings the status bar back over the door's screen with the
// function keys; it shows on the local screen only, and the page last shown
// is what EXITINFO.BBS keeps.
TEST(DoorScreensTest, SysopFunctionKeysShowTheBarLocallyOnly) {
  DoorSession s(DoorOptions());
  ASSERT_TRUE(Started(s));
  ExpectScreensAgree(s);
  PcScreen callerBefore = s.Caller();
  s.SysopTypes("\x1bOP");  // F1: the caller's name and line
  std::optional<PcScreen> cap;
  ASSERT_TRUE(s.WaitFor([&] {
    s.Pump(50);
    cap = s.Capture();
    return cap && cap->Shows("John Doe", 24, 25);
  })) << (cap ? cap->Text() : std::string());
  EXPECT_TRUE(s.DrawnShows("John Doe"));
  s.SysopTypes("\x1b[20~");  // F9: the door's two help lines
  ASSERT_TRUE(s.WaitFor([&] {
    s.Pump(50);
    cap = s.Capture();
    return cap && cap->Row(24, 27, 57) == "[\xc4\xc4\xc4\xcd\xcd[V\xadK USERLIST V0.5]\xcd\xcd\xc4\xc4\xc4]";
  })) << (cap ? cap->Text() : std::string());
  EXPECT_EQ(cap->Row(25, 27, 57), "[\xc4\xc4\xc4\xcd\xcd[ cODED bY vORTAN ]\xcd\xcd\xc4\xc4\xc4]");
  ExpectScreensAgree(s);
  EXPECT_EQ(Differences(callerBefore, s.Caller(), 1, kRows), "") << "nothing of the bar reaches the caller";
  s.CallerLeft();
  s.CallerEnter();
  ExpectSessionEnd(s, s.WaitExit(), "  [\xc4\xc4\xc4\xcd\xcd[V\xadK USERLIST V0.5]\xcd\xcd\xc4\xc4\xc4]  ", 9);
}

// AVATAR callers see what the local screen shows; plain callers get the
// text without any terminal sequence.
TEST(DoorScreensTest, AvatarAndPlainCallers) {
  {
    SCOPED_TRACE("AVATAR");
    DoorSession s(DoorOptions(Emulation::kAvatar, 0, {}, Link::kSocket));
    ASSERT_TRUE(Started(s)) << s.Caller().Text();
    ExpectScreensAgree(s);
    s.CallerEnter();
    ASSERT_TRUE(s.CallerShows("PaGE [2/3]"));
    EXPECT_TRUE(s.WaitFor([&] { return s.Caller().Row(19, 5, 13) == "Vic Stone"; }));
    ExpectScreensAgree(s);
    EXPECT_EQ(s.CallerBytes().find('\x1b'), std::string::npos) << "no ANSI sequence to an AVATAR caller";
    Finish(s);
  }
  {
    SCOPED_TRACE("plain");
    DoorSession s(DoorOptions(Emulation::kPlain, 0, {}, Link::kPty));
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(s.WaitFor([&] { return s.CallerBytes().find("PaGE [1/3]") != std::string::npos; }, 8000))
        << s.CallerBytes();
    ASSERT_TRUE(s.WaitFor([&] { return s.CallerBytes().find("[EXIT]") != std::string::npos; }));
    s.Settle();
    const std::string& b = s.CallerBytes();
    // No sequence but the clear screen, which every non-ANSI caller gets.
    std::string rest = b;
    for (std::size_t at; (at = rest.find("\x16\x01\x03\x0c")) != std::string::npos;) rest.erase(at, 4);
    EXPECT_EQ(rest.find('\x1b'), std::string::npos);
    EXPECT_EQ(rest.find('\x16'), std::string::npos);
    for (const char* name : {"Ann Larsson", "Kim Persson", "Town11"}) EXPECT_NE(b.find(name), std::string::npos) << name;
    // A plain terminal cannot move up: after the frame the list and the bar
    // run along the cursor's row, on the local screen as on the caller's.
    std::optional<PcScreen> cap = s.Capture();
    ASSERT_TRUE(cap.has_value());
    EXPECT_TRUE(cap->Shows(kBar)) << cap->Text();
    EXPECT_EQ(cap->Row(9, 5, 15), std::string(11, ' '));
    EXPECT_EQ(Differences(s.Drawn(), *cap, 1, kRows), "");
    s.CallerLeft();
    s.CallerEnter();
    ExpectSessionEnd(s, s.WaitExit(), "  [\xc4\xc4\xc4\xcd\xcd[V\xadK USERLIST V0.5]\xcd\xcd\xc4\xc4\xc4]  ", 10);
    EXPECT_NE(s.CallerBytes().find("USERLIST V0.5 - "), std::string::npos);
  }
}

// With UTF-8 on the wire the caller's terminal decodes the frame's box and
// block characters into the same screen.
TEST(DoorScreensTest, Utf8OnTheWire) {
  DoorSession s(DoorOptions(Emulation::kAnsi, 0, {}, Link::kTelnetUtf8));
  ASSERT_TRUE(Started(s)) << s.Caller().Text();
  ExpectScreensAgree(s);
  EXPECT_NE(s.CallerBytes().find("\xe2\x94\x8c"), std::string::npos) << "the corner as UTF-8";
  EXPECT_EQ(s.Caller().Char(2, 8), 0xDA);
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("PaGE [2/3]"));
  EXPECT_TRUE(s.WaitFor([&] { return s.Caller().Row(19, 5, 13) == "Vic Stone"; }));
  ExpectScreensAgree(s);
  Finish(s);
}

// Style 1 runs a light up two side bars, style 2 pulses the title; the
// animated cells change while the screens are read, so only their
// characters are compared. The animations take at most half the line's byte
// rate, so the caller here is on a 38400-baud line, where the light runs as
// fast as its waits let it (at 2400 baud it takes seconds to climb).
bool SideBars(int x, int y) { return (x == 3 || x == 61) && y >= 9 && y <= 16; }
bool Title(int x, int y) { return y == 7 && x >= 10 && x <= 38; }

TEST(DoorScreensTest, ListStylesZeroOneAndTwo) {
  struct Case { int style; bool (*animated)(int, int); } cases[] = {{0, None}, {1, SideBars}, {2, Title}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    DoorSession s(DoorOptions(Emulation::kAnsi, c.style, "exitinfo.baud=38400\n"));
    ASSERT_TRUE(Started(s));
    s.Pump(300);
    ExpectScreensAgree(s, c.animated, c.style == 0 ? 3000 : 300);
    std::optional<PcScreen> cap = s.Capture();
    ASSERT_TRUE(cap.has_value());
    PcScreen sc = s.Caller();
    if (c.style == 1) {
      // The first run of the light draws the bars from the bottom up.
      auto bars = [](const PcScreen& x) {
        for (int y = 9; y <= 16; ++y)
          if (x.Char(3, y) != 0xB3 || x.Char(61, y) != 0xB3) return false;
        return true;
      };
      EXPECT_TRUE(s.WaitFor([&] { return bars(s.Caller()); }, 2000)) << s.Caller().Text();
      cap = s.Capture();
      ASSERT_TRUE(cap.has_value());
      EXPECT_TRUE(bars(*cap)) << cap->Text();
      // The light runs: some bar cell is lit (not dark grey) at some moment.
      EXPECT_TRUE(s.WaitFor([&] {
        PcScreen now = s.Caller();
        for (int y = 9; y <= 16; ++y)
          if ((now.Attr(3, y) & 0x0F) != 8) return true;
        return false;
      }, 2000));
    } else if (c.style == 2) {
      EXPECT_EQ(sc.Row(7, 10, 38), "L  -=-   I   -=-   S  -=-   T");
      EXPECT_EQ(cap->Row(7, 10, 38), "L  -=-   I   -=-   S  -=-   T");
      EXPECT_TRUE(s.WaitFor([&] { return (s.Caller().Attr(10, 7) & 0x0F) == 15; }, 2000)) << "the title pulses to white";
    }
    // The animation gives way to keys.
    s.CallerEnter();
    EXPECT_TRUE(s.CallerShows("PaGE [2/3]"));
    Finish(s);
  }
}

}  // namespace
}  // namespace e2e
