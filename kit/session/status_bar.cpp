// The status bar: the pages' lines, drawing a page and switching the door's
// window.
#include "kit/session/status_bar.h"

#include <string>

#include "kit/core/console.h"
#include "kit/core/date_time.h"
#include "kit/core/session_state.h"
#include "kit/services/date_format.h"
#include "kit/services/language.h"
#include "kit/services/node_files.h"
#include "kit/services/ra_config.h"
#include "kit/session/drop_files.h"
#include "kit/term/remote_sequences.h"
#include "platform/host.h"
#include "util/text.h"

// Composes the two lines of a sysop page from the session's records and paints them on screen rows
// 24 and 25. ShowStatusBar chooses the page, has BuildStatusLines fill two strings through one of
// the page functions, writes them and then sizes the door's window to match. Which page shows is
// kept in ExitInfo; StatusBar holds just the help lines of page 9. Nothing here repaints by
// itself, so a changed value appears only when a page is drawn again.
StatusBarState StatusBar;

void ResetStatusBar() { StatusBar = StatusBarState{}; }

std::uint8_t StatusBarAttr() {
  // A PC text attribute has the foreground in its low four bits and the background above them:
  // foreground 15 on background 1 gives 15 + 16 = 31.
  return static_cast<std::uint8_t>(ConfigRa.StatusBarFore() + 16 * ConfigRa.StatusBarBack());
}

std::uint8_t ChatMarkAttr() {
  // 128 is the blink bit, so the background has to stay within 0-7: 15 on 4 gives 15 + 64 + 128 =
  // 207, while a background of 8 would carry out of the byte and lose the blink.
  return static_cast<std::uint8_t>(ConfigRa.ChatMarkFore() + 16 * ConfigRa.ChatMarkBack() + 128);
}

namespace {

using Line = PString<80>;  // every intermediate result of a line is cut to 80

Line Cut(std::string_view s, std::size_t w) { return Line(s.substr(0, w)); }
Line Pad(std::string_view s, int w) { return Line(PadRight(s, w)); }
String Num(std::int32_t v) { return NumToStr(v); }
// A date in the bar's style. Another board's drop file may give no date at
// all: that shows as blank, not as an invalid date.
String Date(std::string_view d) {
  if (Session.AdapterSession && Trim(d).empty()) return String(std::string(9, ' '));
  return FormatDate(d, 4);
}
// The call's speed: the drop file's when the image could not hold it.
std::int32_t Speed() {
  if (DropFiles.ConnectSpeed > 0 && DropFiles.ConnectSpeed <= 0x7FFFFFFFu)
    return static_cast<std::int32_t>(DropFiles.ConnectSpeed);
  return ExitInfo.BaudRate();
}

// The caller, where from and at what speed. Another board's session says
// only what its drop file gave: no " of " without a place, and "local" for
// a session without a line (the sysop trying the door with -L).
Line CallerLine(const UserView& u) {
  if (Session.AdapterSession) {
    Line s(u.Name());
    if (!Trim(u.Location()).empty()) s += Line(" of ") + u.Location();
    if (Session.LocalMode) return s + " (local)";
    return s + " at " + Num(Speed()) + " bps";
  }
  Line s = Line(u.Name()) + " of " + u.Location() + " at " + Num(Speed());
  if (ExitInfo.ErrorFree()) {
    PString<15> suffix = ModemRa.ConnectSuffix();
    if (suffix.front() != '/') s += "/";
    s += suffix;
  }
  s += " bps";
  return s;
}

void Page1(Line& l1, Line& l2) {
  const auto u = ExitInfo.User();
  Line s = CallerLine(u);
  if (ExitInfo.Emsi()) s = Pad(Cut(s, 50), 51) + "[EMSI]";
  s = Pad(Cut(s, 57), 58) + "[PAGE " + (SysopAvailable() ? "ON" : "OFF") + "]";
  l1 = Pad(s, 69) + "[Line:" + PadLeft(Num(Session.NodeNumber), 2) + "]";

  s = Line("Security: ") + PadRight(Num(u.Security()), 5) + " Time: " + Num(ExitInfo.TimeLimit()) +
      " mins ";
  if (ExitInfo.SysopNext()) s = Pad(s, 38) + "[SN]";
  if (ExitInfo.Rip()) {
    s = Pad(s, 43) + "[RIP]";
  } else {
    if (Terminal.AnsiMode) s = Pad(s, 43) + "[ANSI]";
    if (Terminal.AvatarMode) s = Pad(s, 50) + "[AVT]";
  }
  l2 = Pad(s, 69) + "[F9]=Help";
}

void Page2(Line& l1, Line& l2) {
  const auto u = ExitInfo.User();
  // The phone field is padded to 22 columns and cut at 29.
  l1 = Cut(PadRight(String("Voice#: ") + u.VoicePhone(), 22), 29) + "Last Call    : " +
       u.LastCallTime() + " on " + Date(u.LastCallDate()) + "  First Call : " +
       Date(u.FirstCallDate());
  Line s = Cut(PadRight(String("Data #: ") + u.DataPhone(), 22), 29) + "Times Called : " +
           Num(u.TimesCalled());
  s = Pad(s, 47) + "Age : " + Num(CallerAge());
  l2 = Pad(s, 58) + "Birthdate : " + Date(u.BirthDate());
}

void Page3(Line& l1, Line& l2) {
  const auto u = ExitInfo.User();
  l1 = Pad(String("UpLoads: ") + Num(u.UploadsK()) + "k, " + Num(u.Uploads()) + " files", 32) +
       "Downloads: " + Num(u.DownloadsK()) + "k, " + Num(u.Downloads()) + " files";
  static constexpr const char* kSets[] = {"Flags: (A):", "  (B):", "  (C):", "  (D):"};
  l2.clear();
  for (int i = 0; i < 4; ++i) {
    l2 += kSets[i];
    const std::string flags(FlagString(u.FlagSet(i)).view());
    l2 += flags;
  }
}

void Page4(Line& l1, Line& l2) {
  Line s = Line("Last Caller: ") + ExitInfo.LastCaller() + "    Total System Calls : " +
           Num(ExitInfo.TotalCalls());
  l1 = Pad(s, 67) + "[Time:" + TimeString() + "]";
  if (ExitInfo.EventScheduled() == 1)
    s = Line("Next Event: ") + ExitInfo.EventTime() + ", " + "errlvl: " +
        Num(ExitInfo.EventErrorLevel());
  else
    s = "Next Event: none, errlvl: 0";
  // Trimmed first, so that a comment of blanks adds no label. A long comment loses what passes
  // column 80.
  const String comment = Trim(ExitInfo.User().Comment());
  if (!comment.empty()) s += ", Com: " + comment;
  l2 = s;
}

void Page5(Line& l1, Line& l2) {
  const auto u = ExitInfo.User();
  Line s = Pad(String("Msgs posted    : ") + Num(u.MsgsPosted()), 29) + "Highread : " +
           Num(u.HighRead());
  const String lang = CurrentLanguageName();
  // Right-aligns the language name against column 65: a name of 7 letters starts at 58, two
  // columns short of the gap before "Group" at 67 once it has ended.
  s = Pad(s, 65 - static_cast<int>(lang.size())) + lang;
  l1 = Pad(s, 67) + "Group : " + Num(u.Group());
  l2 = Pad(String("Netmail credit : ") + Num(u.NetmailCredit()), 29) + "Handle   : " + u.Handle();
}

// The link and terminal in use, for the sysop.
void Page6(Line& l1, Line& l2) {
  // The order matters: AVATAR is named before ANSI when both are on, and RIP below overrides
  // either.
  const char* term = Terminal.AvatarMode ? "AVATAR" : Terminal.AnsiMode ? "ANSI" : "plain";
  if (ExitInfo.Rip()) term = "RIP";
  Line s = Line("Terminal : ") + term;
  s = Pad(s, 29) + "Link : ";
  if (Session.LocalMode)
    s += "local";
  else
    s += String("COM") + Num(Session.ComPort) + " at " + Num(Speed()) + " bps";
  l1 = s;
  // Another board's session shows the board its drop file names.
  l2 = Pad(String("Node     : ") + Num(Session.NodeNumber), 29) + "System : " +
       (Session.AdapterSession ? DropFiles.BoardName : RaConfig.BbsDir);
}

}  // namespace

void BuildStatusLines(std::uint8_t page, PString<80>& line1, PString<80>& line2) {
  // Cleared first because pages 7, 8 and 10 write nothing, and a caller's old text would otherwise
  // remain.
  line1.clear();
  line2.clear();
  switch (page) {
    case 1: Page1(line1, line2); break;
    case 2: Page2(line1, line2); break;
    case 3: Page3(line1, line2); break;
    case 4: Page4(line1, line2); break;
    case 5: Page5(line1, line2); break;
    case 6: Page6(line1, line2); break;
    case 9:
      line1 = StatusBar.HelpLine1;
      line2 = StatusBar.HelpLine2;
      break;
    default: break;  // 7 and 8 are blank bars; 10 is no bar
  }
}

// The test against the current page comes before 10 is taken off: 4 does nothing while page 4
// shows, but 14 draws it afresh.
void ShowStatusBar(std::uint8_t n) {
  const std::uint8_t current = ExitInfo.StatusPage();
  if (n == current) return;
  if (n > 10) n = static_cast<std::uint8_t>(n - 10);
  // 21 and above are still over 10 here and are refused like 0, before the screen or the stored
  // page is touched.
  if (n == 0 || n > 10) return;
  PString<80> line1, line2;
  BuildStatusLines(n, line1, line2);
  const std::uint8_t saved = console::TextAttr();
  console::SetTextAttr(n == 10 ? 7 : StatusBarAttr());
  // Switching to page 10 blanks both rows once. If the bar was off already, the rows belong to the
  // door and blanking them would erase its text.
  if (!(n == 10 && current == 10)) {
    FastWrite(0, 23, PadRight(line1, 80));
    FastWrite(0, 24, PadRight(line2, 80));
  }
  if (n == 1 && ExitInfo.WantsChat()) {
    console::SetTextAttr(ChatMarkAttr());
    FastWrite(56, 24, "[WANTS CHAT]");
  }
  console::SetTextAttr(saved);
  // The door's window: 25 rows without a bar, 23 with one. The new window
  // starts at the top left corner, so screen and window positions agree.
  int x = Console.cursorX, y = Console.cursorY;
  if (n == 10) {
    console::Window(1, 1, kScreenCols, kScreenRows);
  } else {
    // Rows 24 and 25 are about to leave the window, so a cursor there moves up to row 23.
    if (y > 23) y = 23;
    console::Window(1, 1, kScreenCols, 23);
  }
  console::GotoXY(x, y);
  ExitInfo.SetStatusPage(n);
}

// Born 09-15-60 and seen in March 2025: 60 is later than 25, so years is 25 + 100 - 60 = 65, and
// age is 64 until 15 September, then 65.
std::uint8_t CallerAge() {
  const PString<8> birth = ExitInfo.User().BirthDate();
  const std::int32_t month = StrToLong(birth.substr(0, 2));
  const std::int32_t day = StrToLong(birth.substr(3, 2));
  const std::int32_t year = StrToLong(birth.substr(6, 2));
  // An impossible date gives 0, the same answer as a birth year equal to this year's.
  if (year < 0 || year > 99 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const host::LocalTime now = host::CurrentClock().Now();
  const int cy = now.year % 100;
  // Two-digit years: a birth year later than this year's two digits is of
  // the century before. A birth year equal to this year's gives 0.
  int years = 0;
  if (cy > year) years = cy - year;
  else if (year > cy) years = cy + 100 - year;
  if (years == 0) return 0;
  int age = years - 1;
  if (now.month > month || (now.month == month && now.day >= day)) ++age;
  return static_cast<std::uint8_t>(age);
}
