// The status bar: every page as exact lines, the column rules, the window
// change between 23 and 25 rows, the function keys and the caller's age.
#include "kit/session/status_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/session/drop_files.h"
#include "tests/kit/session/session_fixture.h"
#include "tests/support/screen_assert.h"
#include "util/text.h"

namespace {

// An 80-column line with each text placed at its column (from 1).
std::string Cols(std::vector<std::pair<int, std::string>> parts) {
  // The line stays 80 characters long as long as each text ends by column 80, since replace
  // overwrites exactly text.size() blanks. Columns count from 1 and string positions from 0, hence
  // col - 1: a tag at column 59 starts at index 58.
  std::string line(80, ' ');
  for (const auto& [col, text] : parts) line.replace(col - 1, text.size(), text);
  return line;
}

// Each test starts from the same caller: Jan Smit of Utrecht on node 2, 2400 bps, 45 minutes left,
// at 09:41. The expected lines below rest on these values unless a test changes them first.
class StatusBarTest : public session_test::SessionTest {
 protected:
  void SetUp() override {
    // The base goes first because it resets the kit; settings made before it would be lost.
    SessionTest::SetUp();
    // White on blue: 15 + 16 * 1 = 0x1F, the attribute the tests look for on both rows.
    ConfigRa.SetStatusBarFore(15);
    ConfigRa.SetStatusBarBack(1);
    ConfigRa.SetChatMarkFore(14);
    ConfigRa.SetChatMarkBack(4);
    // Only the time changes. The date stays 17 March 1996 from the base fixture, and the age on
    // page 2 depends on it.
    clock.now.hour = 9;
    clock.now.minute = 41;
    auto u = ExitInfo.User();
    u.SetName("Jan Smit");
    u.SetLocation("Utrecht");
    u.SetSecurity(100);
    ExitInfo.SetBaudRate(2400);
    ExitInfo.SetTimeLimit(45);
    Session.NodeNumber = 2;
  }
  // Shows page n afresh and checks both lines.
  void ExpectPage(std::uint8_t n, const std::string& line1, const std::string& line2) {
    // The cast makes the trace print a number; a uint8_t would come out as a character.
    SCOPED_TRACE(static_cast<int>(n));
    // Adding 10 asks for page n to be drawn even if it is already showing. A plain n would leave
    // the old lines when a test changes the data and checks the same page twice.
    ShowStatusBar(static_cast<std::uint8_t>(n + 10));
    EXPECT_EQ(screen::RowText(24), line1);
    EXPECT_EQ(screen::RowText(25), line2);
  }
};

TEST_F(StatusBarTest, PageOneTagsStandInTheirColumns) {
  ExitInfo.SetErrorFree(true);
  ModemRa.SetConnectSuffix("V42BIS");
  Terminal.AnsiMode = true;
  ExpectPage(1, Cols({{1, "Jan Smit of Utrecht at 2400/V42BIS bps"}, {59, "[PAGE ON]"},
                      {70, "[Line: 2]"}}),
             Cols({{1, "Security: 100   Time: 45 mins "}, {44, "[ANSI]"}, {70, "[F9]=Help"}}));
  // The two opposite corners of the bar, so the colour must reach from the first column of row 24
  // to the last of row 25.
  EXPECT_EQ(screen::AttrAt(1, 24), 0x1F);
  EXPECT_EQ(screen::AttrAt(80, 25), 0x1F);

  ModemRa.SetConnectSuffix("/ARQ");  // a suffix with its own slash keeps it alone
  Terminal.AvatarMode = true;
  ExitInfo.SetSysopNext(true);
  ExpectPage(1, Cols({{1, "Jan Smit of Utrecht at 2400/ARQ bps"}, {59, "[PAGE ON]"},
                      {70, "[Line: 2]"}}),
             Cols({{1, "Security: 100   Time: 45 mins "}, {39, "[SN]"}, {44, "[ANSI]"},
                   {51, "[AVT]"}, {70, "[F9]=Help"}}));
}

// A 35-character name and a 25-character location: the text is cut first,
// so "[EMSI]" and "[PAGE" keep their columns.
TEST_F(StatusBarTest, LongNamesAreCutBeforeTheTags) {
  // The full text is 35 + 4 + 25 characters for name, " of " and location, plus 13 for " at 19200
  // bps": 77 in all, well past column 59 where the page tag starts.
  const std::string name(35, 'N'), location(25, 'L');
  auto u = ExitInfo.User();
  u.SetName(name);
  u.SetLocation(location);
  u.SetSecurity(5);
  ExitInfo.SetBaudRate(19200);
  ExitInfo.SetTimeLimit(100);
  Session.NodeNumber = 12;
  WriteFile("PageStat.RA", "2\r\n");  // paging off
  const std::string text = name + " of " + location + " at 19200 bps";
  // Without "[EMSI]" 57 characters fit, which leaves column 58 blank before the tag at 59.
  ExpectPage(1, Cols({{1, text.substr(0, 57)}, {59, "[PAGE OFF]"}, {70, "[Line:12]"}}),
             Cols({{1, "Security: 5     Time: 100 mins "}, {70, "[F9]=Help"}}));

  // This tag stands at column 52, so the room for the text shrinks from 57 characters to 50, again
  // with one blank between.
  ExitInfo.SetEmsi(true);
  ExitInfo.SetRip(true);
  ExitInfo.SetSysopNext(true);
  ExitInfo.SetWantsChat(true);
  Terminal.AnsiMode = true;  // RIP wins over ANSI
  ExpectPage(1, Cols({{1, text.substr(0, 50)}, {52, "[EMSI]"}, {59, "[PAGE OFF]"},
                      {70, "[Line:12]"}}),
             Cols({{1, "Security: 5     Time: 100 mins "}, {39, "[SN]"}, {44, "[RIP]"},
                   {57, "[WANTS CHAT]"}, {70, "[F9]=Help"}}));
  // Yellow on red with the blink bit: 14 + 64 + 128 = 206. The column just before it must still
  // have the bar's own colour.
  EXPECT_EQ(screen::AttrAt(57, 25), 14 + 16 * 4 + 128);
  EXPECT_EQ(screen::AttrAt(56, 25), 0x1F);
}

TEST_F(StatusBarTest, PagesTwoToFiveShowTheCallersRecord) {
  auto u = ExitInfo.User();
  u.SetVoicePhone("030-1234567");
  u.SetLastCallTime("21:05");
  u.SetLastCallDate("03-16-96");
  u.SetFirstCallDate("01-02-95");
  u.SetTimesCalled(42);
  u.SetBirthDate("12-31-70");
  u.SetUploadsK(1200);
  u.SetUploads(12);
  u.SetDownloadsK(5000);
  u.SetDownloads(80);
  // Flags are shown lowest bit first: 5 has bits 0 and 2 set and gives X-X-----, while 0x80 marks
  // only the last place. Set 1 is left alone and shows as eight dashes.
  u.SetFlagSet(0, 5);
  u.SetFlagSet(2, 255);
  u.SetFlagSet(3, 0x80);
  u.SetMsgsPosted(17);
  u.SetHighRead(300);
  u.SetGroup(3);
  u.SetNetmailCredit(50);
  u.SetHandle("JS");
  u.SetComment("  big fan  ");
  ExitInfo.SetLastCaller("Piet Jansen");
  ExitInfo.SetTotalCalls(12345);
  ExitInfo.SetEventScheduled(1);
  ExitInfo.SetEventTime("02:30");
  ExitInfo.SetEventErrorLevel(99);

  // Dates are stored month first and shown day first with the month's name. The caller is 25
  // because the birthday on 31 December has not come round by 17 March 1996.
  ExpectPage(2, Cols({{1, "Voice#: 030-1234567"},
                      {23, "Last Call    : 21:05 on 16-Mar-96  First Call : 02-Jan-95"}}),
             Cols({{1, "Data #: "}, {23, "Times Called : 42"}, {48, "Age : 25"},
                   {59, "Birthdate : 31-Dec-70"}}));
  ExpectPage(3, Cols({{1, "UpLoads: 1200k, 12 files"}, {33, "Downloads: 5000k, 80 files"}}),
             Cols({{1, "Flags: (A):X-X-----  (B):--------  (C):XXXXXXXX  (D):-------X"}}));
  ExpectPage(4, Cols({{1, "Last Caller: Piet Jansen    Total System Calls : 12345"},
                      {68, "[Time:09:41]"}}),
             Cols({{1, "Next Event: 02:30, errlvl: 99, Com: big fan"}}));
  // The language name (7 characters) ends at column 65.
  ExpectPage(5, Cols({{1, "Msgs posted    : 17"}, {30, "Highread : 300"}, {59, "Default"},
                      {68, "Group : 3"}}),
             Cols({{1, "Netmail credit : 50"}, {30, "Handle   : JS"}}));

  // The record still holds 02:30 and level 99, but with no event scheduled the page must show
  // "none" and 0. A comment of blanks alone drops the "Com:" part altogether.
  ExitInfo.SetEventScheduled(0);
  u.SetComment("   ");
  ExpectPage(4, Cols({{1, "Last Caller: Piet Jansen    Total System Calls : 12345"},
                      {68, "[Time:09:41]"}}),
             Cols({{1, "Next Event: none, errlvl: 0"}}));
}

TEST_F(StatusBarTest, PageSixShowsTheLinkAndPageNineTheHelpLines) {
  Terminal.AnsiMode = true;
  ExpectPage(6, Cols({{1, "Terminal : ANSI"}, {30, "Link : local"}}),
             Cols({{1, "Node     : 2"}, {30, "System : " + dir + "/"}}));
  Remote();
  Session.ComPort = 1;
  // AnsiMode is still on from above, so this also checks that AVATAR is named before ANSI.
  Terminal.AvatarMode = true;
  ExpectPage(6, Cols({{1, "Terminal : AVATAR"}, {30, "Link : COM1 at 2400 bps"}}),
             Cols({{1, "Node     : 2"}, {30, "System : " + dir + "/"}}));
  StatusBar.HelpLine1 = "vok_user: the board's users";
  StatusBar.HelpLine2 = "F1-F9 pages, F10 no bar";
  ExpectPage(9, Cols({{1, "vok_user: the board's users"}}), Cols({{1, "F1-F9 pages, F10 no bar"}}));
  // Page 7 is accepted but has no text here, so both rows must come out blank, with nothing left
  // over from page 9.
  ExpectPage(7, Cols({}), Cols({}));
}

// Another board's session: the speed its drop file gave, beyond what the
// image's 16 bits hold, and the board it names instead of a directory.
TEST_F(StatusBarTest, AnAdaptersSessionShowsWhatTheDropFileGave) {
  Remote();
  Session.AdapterSession = true;
  Session.ComPort = 1;
  // 65535 is the most 16 bits can hold. The page must take 115200 from the drop file's own field
  // instead.
  ExitInfo.SetBaudRate(65535);
  DropFiles.ConnectSpeed = 115200;
  // The blank after \xab also ends the escape; a B directly behind it would be read as another hex
  // digit.
  DropFiles.BoardName = "Another Fine ENiGMA\xab BBS";
  Terminal.AnsiMode = true;
  ExpectPage(1, Cols({{1, "Jan Smit of Utrecht at 115200 bps"}, {59, "[PAGE OFF]"}, {70, "[Line: 2]"}}),
             Cols({{1, "Security: 100   Time: 45 mins "}, {44, "[ANSI]"}, {70, "[F9]=Help"}}));
  ExpectPage(6, Cols({{1, "Terminal : ANSI"}, {30, "Link : COM1 at 115200 bps"}}),
             Cols({{1, "Node     : 2"}, {30, "System : Another Fine ENiGMA\xab BBS"}}));
}

// The sysop trying another board's session locally (-L): no place, no line,
// and the dates the drop file did not give blank rather than invalid.
TEST_F(StatusBarTest, AnAdaptersLocalSessionShowsNoEmptyPlaceSpeedOrInvalidDates) {
  Session.AdapterSession = true;
  Session.LocalMode = true;
  ExitInfo.SetBaudRate(0);
  auto u = ExitInfo.User();
  u.SetName("Sysop");
  // With no location the " of " goes too, and a speed of 0 in a local session gives "(local)" in
  // place of the bps text.
  u.SetLocation("");
  ExpectPage(1, Cols({{1, "Sysop (local)"}, {59, "[PAGE OFF]"}, {70, "[Line: 2]"}}),
             Cols({{1, "Security: 100   Time: 45 mins "}, {70, "[F9]=Help"}}));
  ShowStatusBar(12);
  EXPECT_EQ(screen::RowText(24).find("Invalid"), std::string::npos) << screen::RowText(24);
  EXPECT_EQ(screen::RowText(25).find("Invalid"), std::string::npos) << screen::RowText(25);
  // A date the drop file gave shows as ever.
  u.SetBirthDate("11-03-75");
  ShowStatusBar(11);
  ShowStatusBar(12);
  EXPECT_NE(screen::RowText(25).find("Birthdate : 03-Nov-75"), std::string::npos) << screen::RowText(25);
}

TEST_F(StatusBarTest, TheBarTakesRowsTwentyFourAndTwentyFive) {
  // The cursor starts on a row the bar is about to take, so it has to move up to row 23 and keep
  // its column.
  console::GotoXY(5, 25);
  ShowStatusBar(1);
  EXPECT_EQ(console::GetWindow().bottom, 23);
  EXPECT_EQ(console::WhereX(), 5);
  EXPECT_EQ(console::WhereY(), 23);
  // Page 10 means no bar: the window grows back to 25 rows, the two rows are blanked in attribute
  // 7, and the cursor stays where it was.
  ShowStatusBar(10);
  EXPECT_EQ(console::GetWindow().bottom, 25);
  EXPECT_EQ(console::WhereY(), 23);
  EXPECT_EQ(screen::RowText(24), std::string(80, ' '));
  EXPECT_EQ(screen::RowText(25), std::string(80, ' '));
  EXPECT_EQ(screen::AttrAt(1, 24), 7);
  EXPECT_EQ(ExitInfo.StatusPage(), 10);
  // Out-of-range pages do nothing.
  for (std::uint8_t n : {0, 21, 255}) {
    // 0 and 21 lie just outside the accepted numbers, which run to 20 with the forced redraws; 255
    // is the type's largest value.
    ShowStatusBar(n);
    EXPECT_EQ(ExitInfo.StatusPage(), 10);
  }
}

// F1-F10 on the local keyboard switch pages, a second press redraws, and no
// function key reaches the door; a plain ShowStatusBar of the page showing
// does nothing.
TEST_F(StatusBarTest, FunctionKeysSwitchPagesAndNeverReachTheDoor) {
  for (std::uint8_t page = 1; page <= 10; ++page) {
    SCOPED_TRACE(static_cast<int>(page));
    // F1 to F10 have the scan codes 0x3B to 0x44, so page 1 gives 0x3B and page 10 gives 0x44.
    keyboard.Extended(static_cast<std::uint8_t>(0x3A + page));
    EXPECT_FALSE(DoorKeyPressed());
    EXPECT_EQ(ExitInfo.StatusPage(), page);
  }
  keyboard.Extended(0x3C);  // F2
  DoorKeyPressed();
  // FastWrite counts from 0, so this lands at the start of row 24. The mark survives a call that
  // draws nothing and vanishes on a redraw.
  FastWrite(0, 23, "stale");
  ShowStatusBar(2);
  EXPECT_EQ(screen::RowText(24, 1, 5), "stale");
  keyboard.Extended(0x3C);  // F2 again: a forced redraw
  DoorKeyPressed();
  EXPECT_EQ(screen::RowText(24, 1, 5), "Voice");
  keyboard.Extended(0x44);  // F10
  keyboard.Extended(0x48);  // Up still reaches the door
  DoorKeyPressed();
  DoorKeyPressed();
  EXPECT_EQ(ExitInfo.StatusPage(), 10);
  // An extended key is queued as a NUL and its scan code. The length is given because the leading
  // NUL would otherwise end the text at once.
  EXPECT_EQ(KeyInput.LocalKeyQueue.view(), std::string_view("\0\x48", 2));
}

// A two-digit year later than the current one belongs to the century before: 05 seen in 1996 is
// 1905, age 91, and 30 seen in 2026 is 1930, age 96. The same year counts as this century, age 0.
// The year of age is added on the birthday itself, so 12-31-70 gives 25 on 30 December 1996 and 26
// a day later. Impossible or empty dates give 0.
TEST_F(StatusBarTest, CallerAgeReadsLaterTwoDigitYearsAsTheCenturyBefore) {
  struct Case { const char* birth; int year, month, day; int age; } cases[] = {
      {"12-31-70", 1996, 12, 30, 25}, {"12-31-70", 1996, 12, 31, 26},
      {"01-01-05", 1996, 6, 15, 91},  {"05-05-96", 1996, 12, 31, 0},
      {"01-01-96", 1996, 1, 1, 0},    {"12-31-70", 2026, 6, 1, 55},
      {"12-31-70", 2026, 12, 31, 56}, {"01-01-30", 2026, 1, 1, 96},
      {"03-04-10", 2026, 3, 3, 15},   {"01-01-26", 2026, 7, 1, 0},
      {"13-01-70", 2026, 7, 1, 0},    {"01-32-70", 2026, 7, 1, 0},
      {"00-10-70", 2026, 7, 1, 0},    {"", 2026, 7, 1, 0},
      {"ab-cd-ef", 2026, 7, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.birth) + " on " + std::to_string(c.year));
    ExitInfo.User().SetBirthDate(c.birth);
    // CallerAge takes today's date from the host clock, so the fake is set anew for each case.
    clock.now.year = c.year;
    clock.now.month = c.month;
    clock.now.day = c.day;
    EXPECT_EQ(CallerAge(), c.age);
  }
}

}  // namespace
