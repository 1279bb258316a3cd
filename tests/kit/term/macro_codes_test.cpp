// The text macro codes: the ^F and ^K tables for a fixture caller, the
// control characters, the collecting buffers with their limits and ends,
// the files the codes read, codes split between writes, and the codes that
// untrusted text may not use.
#include "kit/term/macro_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/services/display_file.h"
#include "kit/services/language.h"
#include "kit/core/kit_dirs.h"
#include "tests/kit/session/session_fixture.h"
#include "util/small_records.h"

namespace {

using namespace std::string_literals;

// Fixture for a caller named John Smith. The board's files go in dir and the start directory is
// dir/start, so a test can put a file of the same name in either and see which one is read.
class MacroCodesTest : public session_test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The macro and display state is global, so a code left half collected by one test would
    // swallow the first text of the next.
    ResetMacroCodes();
    ResetDisplayFile();
    // The reset comes before StartDir is set, so that it cannot undo the assignment.
    ResetKitDirs();
    KitDirs.StartDir = (dir + "/start/").c_str();
    std::filesystem::create_directories(dir + "/start");
    ConfigRa.SetMsgBaseDir(dir.c_str());
    ConfigRa.SetTextDir(dir.c_str());
    User().SetName("John Smith");
  }
  UserView User() { return ExitInfo.User(); }
  // The text that each byte of s expands to, concatenated.
  std::string Expand(std::string_view s) {
    // Bytes go in one at a time and a code under way is kept in MacroCodes, not here. A call may
    // therefore end inside a code and the next call finishes it.
    std::string r;
    for (char c : s) r += ExpandMacroChar(c).str();
    return r;
  }
};

TEST_F(MacroCodesTest, CodesYieldTheCallersData) {
  UserView u = User();
  u.SetLocation("Lyon");
  u.SetHandle("Jay");
  u.SetSecurity(100);
  u.SetUploads(4);
  u.SetDownloads(10);
  // The counts are chosen to reach the edges: -1 uploads must not turn 300 kilobytes into -300,
  // and -5 minutes used comes out as 0.
  u.SetUploadsK(-1);
  u.SetDownloadsK(300);
  u.SetMinutesUsed(-5);
  u.SetAttribute1(2);
  // 0x81 has the highest and lowest bits set, which gives X------X.
  u.SetFlagSet(0, 0x81);
  u.SetFileGroup(7);
  u.SetLastCallDate("03-17-96");
  u.SetDateFormat(1);
  ExitInfo.SetTotalCalls(1234);
  ExitInfo.SetTimeLimit(45);
  ExitInfo.SetBaudRate(2400);
  ExitInfo.SetEventTime("04:30");
  Session.NodeNumber = 3;
  struct Case {
    const char* name;
    // The literals are split where a hex digit follows an escape: "\x06A" would be read as the
    // single byte 0x6A.
    std::string in, out;
  } cases[] = {
      {"first name in a sentence", "Hello \x06W!", "Hello John!"},
      {"whole name", "\x06" "A", "John Smith"},
      {"lower-case letter", "\x06q\x06Q", "44"},
      {"location and handle", "\x06" "B/\x06" "3", "Lyon/Jay"},
      {"security", "\x06o", "100"},
      {"downloads per upload", "\x06?", "2"},
      {"kilobytes per upload with -1 uploads", "\x06@", "300"},
      {"signed minutes used", "\x06U", "0"},
      {"yes/no set", "\x06Z", "ON "},
      {"yes/no clear", "\x06X", "OFF"},
      {"flag set A", "\x06H", "X------X"},
      {"file group number", "\x06*", "7"},
      {"formatted date", "\x06" "F", "17-03-96 "},
      {"nobody to forward to", "\x06>", "Nobody"},
      {"unknown", "\x06" "C", "Unknown"},
      {"unknown ^F letter", "a\x06~b", "ab"},
      {"node as two digits", "\x0bW", "03"},
      {"calls of the system", "\x0b" "a", "1234"},
      {"minutes left", "\x0bO", "45"},
      {"baud rate", "\x0bR", "2400"},
      {"next event", "\x0bV", "04:30"},
      {"fixed texts", "\x0bN\x0bP", "0000"},
      {"unknown ^K letter", "\x0bz", ""},
      {"language text by number", "\x0b]117", "ON "},
      {"end-of-file mark", "a\x1a" "b", "ab"},
      {"text stays text", "plain |", "plain |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Expand(c.in), c.out);
  }
  // A name without a space is its own first name.
  u.SetName("Alice");
  EXPECT_EQ(Expand("Hello \x06W!"), "Hello Alice!");
  Session.NodeNumber = 12;
  EXPECT_EQ(Expand("\x0bW"), "12");
}

// The ratio is downloads divided by uploads with the fraction dropped: 10 over 4 gives 2. With 0
// or -1 uploads the downloads come back unchanged, so nothing is divided by zero and 2147483647
// keeps its sign.
TEST_F(MacroCodesTest, RatiosOfTransfers) {
  struct Case {
    const char* name;
    std::int32_t down, up;
    std::string out;
  } cases[] = {
      {"10 over 4 uploads", 10, 4, "2"},
      {"no uploads", 10, 0, "10"},
      {"stored -1", 10, -1, "10"},
      {"largest count, -1", 2147483647, -1, "2147483647"},
      {"smallest uploads", 10, -2147483647 - 1, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    User().SetDownloads(c.down);
    User().SetUploads(c.up);
    // The same pair goes into the kilobyte fields, which holds both codes to one rule.
    User().SetDownloadsK(c.down);
    User().SetUploadsK(c.up);
    EXPECT_EQ(Expand("\x06?"), c.out);
    EXPECT_EQ(Expand("\x06@"), c.out);
  }
}

// Bytes below 0x20 and 0x7F are dropped from the caller's fields while printable ones stay. ESC
// [2J therefore leaves a harmless "[2J" in the name, and the first name still ends at the space.
TEST_F(MacroCodesTest, CallerTextLosesItsControlBytes) {
  User().SetName("Ev\x1b[2J\x16\x01il Me\x7f");
  User().SetComment("hi\x07\x18there");
  User().SetForwardTo("Bo\x0b" "b");
  ExitInfo.SetLastCaller("La\x1bst");
  EXPECT_EQ(Expand("\x06" "A"), "Ev[2Jil Me");
  EXPECT_EQ(Expand("\x06W"), "Ev[2Jil");
  EXPECT_EQ(Expand("\x06]"), "hithere");
  EXPECT_EQ(Expand("\x06>"), "Bob");
  EXPECT_EQ(Expand("\x0b" "B"), "Last");
  // A macro result is not scanned again: the control bytes never act.
  EXPECT_FALSE(MacroCodes.commandCollecting);
  EXPECT_EQ(MacroCodes.MacroPending, 0);
}

TEST_F(MacroCodesTest, MessageBaseAndUserFileCounts) {
  // Neither file exists yet, and each of the four codes then yields 0.
  EXPECT_EQ(Expand("\x0b" "C\x0b" "D\x0b" "E\x0bH"), "0000");
  MsgInfoRecord info;
  info.SetLowMsg(5);
  info.SetHighMsg(900);
  info.SetTotalMsgs(321);
  WriteFile("MSGINFO.BBS", std::string(reinterpret_cast<const char*>(info.bytes.data()), 6));
  // 3 * 1016 + 17 is 3065 bytes: three whole user records and a partial one, which is not counted.
  WriteFile("USERS.BBS", std::string(3 * 1016 + 17, 'x'));
  EXPECT_EQ(Expand("\x0b" "C/\x0b" "D/\x0b" "E/\x0bH"), "321/5/900/3");
}

TEST_F(MacroCodesTest, GroupNamesFromStartDirThenBbsDir) {
  auto groups = [](std::initializer_list<const char*> names) {
    std::string bytes;
    for (const char* n : names) {
      GroupRecord g;
      g.SetName(n);
      bytes.append(reinterpret_cast<const char*>(g.bytes.data()), g.bytes.size());
    }
    return bytes;
  };
  // Group numbers start at 1, so file group 2 is the second record of FGROUPS.RA and message group
  // 1 the first of MGROUPS.RA.
  User().SetFileGroup(2);
  User().SetMsgGroup(1);
  EXPECT_EQ(Expand("[\x06#][\x06)]"), "[][]");
  WriteFile("FGROUPS.RA", groups({"Board files", "A name of exactly forty characters, long"}));
  WriteFile("MGROUPS.RA", groups({"Board mail"}));
  EXPECT_EQ(Expand("[\x06#][\x06)]"), "[A name of exactly forty characters, long][Board mail]");
  // Once the start directory has its own file, that one is read and the board's "A name of
  // exactly..." no longer appears.
  WriteFile("start/FGROUPS.RA", groups({"Node", "Node files"}));
  EXPECT_EQ(Expand("\x06#"), "Node files");
  User().SetFileGroup(3);  // past the end
  EXPECT_EQ(Expand("[\x06#]"), "[]");
  User().SetFileGroup(0);  // record 65535
  EXPECT_EQ(Expand("[\x06#]"), "[]");
}

TEST_F(MacroCodesTest, HexColourSetsTheLocalAttribute) {
  EXPECT_EQ(Expand("\x0b[1F"), "");
  EXPECT_EQ(console::TextAttr(), 0x1F);
  // One digit is not enough: A waits in the collecting state, and the e of the next call completes
  // 0xAE instead of showing as text.
  EXPECT_EQ(Expand("\x0b[a"), "");
  EXPECT_EQ(Expand("e"), "");  // the code split between writes
  EXPECT_EQ(console::TextAttr(), 0xAE);
}

TEST_F(MacroCodesTest, CodesSplitBetweenWrites) {
  EXPECT_EQ(Expand("Hi \x06"), "Hi ");
  EXPECT_EQ(Expand("W."), "John.");
  // A language text number has three digits and ends at the third without a terminator: 1, 1 and 8
  // over three calls make 118.
  EXPECT_EQ(Expand("\x0b]1"), "");
  EXPECT_EQ(Expand("1"), "");
  EXPECT_EQ(Expand("8"), "OFF");
}

TEST_F(MacroCodesTest, ControlCharacters) {
  Remote();
  // Empties what has been sent so far, so that the next check sees the beep alone.
  link.TakeSent();
  EXPECT_EQ(Expand("a\x07" "b"), "ab");
  EXPECT_EQ(link.TakeSent(), "\x07");  // only the caller's terminal beeps

  std::uint32_t before = clock.ticks;
  EXPECT_EQ(Expand("\x17"), "");
  EXPECT_GE(clock.ticks - before, 18u);  // one second

  // The keys are queued first because the code reads the keyboard until Enter; both x and Enter
  // are used up.
  keyboard.Type("x\r");
  EXPECT_EQ(Expand("\x01"), "");
  EXPECT_TRUE(keyboard.keys.empty());  // read up to Enter

  EXPECT_EQ(Expand("\x18" "cmd|"), "cmd|");  // the board does not allow commands
}

TEST_F(MacroCodesTest, HangUpUnlessLocal) {
  EXPECT_EQ(Expand("\x0bX"), "");
  EXPECT_TRUE(link.dtr);  // local session: no line to drop
  Remote();
  EXPECT_EQ(MacroMeasureText(kMacroK, 'X'), "");
  EXPECT_TRUE(link.dtr);  // measuring never acts
  // The line was still up after the local try and the measuring, so only this code can have
  // dropped it. The lower-case letter works too.
  EXPECT_EQ(Expand("\x0bx"), "");
  EXPECT_FALSE(link.dtr);
}

TEST_F(MacroCodesTest, MeasuringYieldsTextWithoutActing) {
  EXPECT_EQ(MacroMeasureText(kMacroF, 'w'), "John");
  EXPECT_EQ(MacroMeasureText(kMacroK, '!'), "");
  EXPECT_EQ(MacroMeasureText(kMacroK, '['), "");
  // Had measuring begun to collect, the text after it would be taken as a file name or as colour
  // digits.
  EXPECT_FALSE(MacroCodes.fileNameCollecting);
  EXPECT_FALSE(MacroCodes.hexColourCollecting);
}

TEST_F(MacroCodesTest, NamedDisplayFileWithPagingOrNestedInADisplay) {
  WriteFile("NEWS.ASC", "Today's news");
  // The file goes straight to the output, so the expansion holds only the text around the code.
  EXPECT_EQ(Expand("<\x0b!NEWS|>"), "<>");
  EXPECT_EQ(Display.DisplayPaging, 1);  // shown as a display of its own: with paging
  EXPECT_EQ(Output(), "Today's news");

  // The outer display is faked by setting its state by hand. Paging must stay 0, since a display
  // started on its own would set it to 1, as above.
  Display.DisplayActive = true;  // inside a display that shows without paging
  Display.DisplayPaging = 0;
  Display.Depth = 1;
  EXPECT_EQ(Expand("\x0b!news|"), "");
  EXPECT_EQ(Display.DisplayPaging, 0);
  EXPECT_EQ(Output(), "Today's news");
}

TEST_F(MacroCodesTest, OverflowAndLineEndsDropTheName) {
  WriteFile("NEWS.ASC", "news");
  // Commands are allowed here, so a command that does not run was dropped for its length or its
  // line end.
  ConfigRa.SetAllowCommands(1);
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"name of 81 characters", "\x0b!" + std::string(77, 'A') + "NEWS|after", "after"},
      {"name ended by CR", "\x0b!NEWS\r\nafter|", "\r\nafter|"},
      {"name ended by LF", "\x0b!NEWS\nafter", "\nafter"},
      {"command of 81 characters", "\x18" + std::string(81, 'c') + "|after", "after"},
      {"command ended by CR", "\x18rm -rf x\rafter|", "\rafter|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An overlong name or command is still swallowed up to its |, and only "after" remains. A line
    // end instead stops the collecting at once and is passed on, which makes a later | plain text.
    EXPECT_EQ(Expand(c.in), c.out);
    EXPECT_EQ(Output(), "");  // nothing shown, nothing run
    EXPECT_FALSE(MacroCodes.fileNameCollecting || MacroCodes.commandCollecting);
  }
  // 80 characters still fit.
  EXPECT_EQ(Expand("\x0b!" + std::string(76, ' ') + "NEWS"), "");
  EXPECT_EQ(MacroCodes.FileNameBuffer.size(), 80u);
  EXPECT_FALSE(MacroCodes.fileNameOverflow);
}

TEST_F(MacroCodesTest, UntrustedTextCannotRunShowOrHangUp) {
  WriteFile("NEWS.ASC", "news");
  // With commands allowed, a file to show and a line to drop, only the untrustedText flag can be
  // what stops the three codes.
  ConfigRa.SetAllowCommands(1);
  Remote();
  MacroCodes.untrustedText = true;
  // A refused code loses just its own bytes, and the name or command after it comes out as
  // ordinary text, including the |.
  EXPECT_EQ(Expand("\x18rm x|"), "rm x|");
  EXPECT_EQ(Expand("\x0b!NEWS|"), "NEWS|");
  EXPECT_EQ(Expand("\x0bX"), "");
  EXPECT_TRUE(link.dtr);
  EXPECT_EQ(Output(), "");
  // Colour and information codes still work.
  EXPECT_EQ(Expand("\x0b[1E\x06W"), "John");
  EXPECT_EQ(console::TextAttr(), 0x1E);
}

}  // namespace
