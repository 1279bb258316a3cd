// Display files: the search of the variants against directory contents and
// terminal flags, paging, stop keys and nesting, with real files in a
// temporary directory and the output read back from the caller's link.
#include "kit/services/display_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/services/language.h"
#include "kit/services/ra_config.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/core/kit_dirs.h"
#include "kit/session/session_clock.h"
#include "kit/core/session_state.h"
#include "kit/core/console.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "kit/session/kit_reset.h"
#include "tests/support/fake_link.h"
#include "tests/support/avatar_screen.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_assert.h"
#include "tests/support/vterm_screen.h"
#include "tools/lib/language_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A keyboard whose keys arrive only after the door has asked a number of
// times: a key typed while a display is under way.
class LateKeyboard final : public host::Keyboard {
 public:
  std::deque<std::uint8_t> keys;
  // Each poll that finds this above zero lowers it and reports no key: with 40, the first 40 polls
  // say no and the 41st sees the key. It then stays at zero until a test sets it again.
  int askedBeforeArrival = 0;
  bool KeyWaiting() override {
    if (askedBeforeArrival > 0) {
      --askedBeforeArrival;
      return false;
    }
    return !keys.empty();
  }
  // The delay applies to KeyWaiting only. A read takes the front key at once and gives 0 on an
  // empty queue rather than wait.
  std::uint8_t ReadKey() override {
    if (keys.empty()) return 0;
    std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
};

// Each test runs against its own directory tree, whose four subdirectories stand for the places
// DisplayFile searches: the language's text directory, the program directory, the current
// directory and the configured text directory. Fakes replace the clock, the keyboard and the link,
// so a test queues keys beforehand and afterwards compares the bytes taken from the link.
class DisplayFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKit();
    ExitInfo.SetTimeLimit(60);
    ExitInfo.User().SetScreenLength(24);
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/disptest.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    for (const char* d : {"lang", "prog", "cur", "text"}) fs::create_directory(dir + "/" + d);
    savedCwd = fs::current_path();
    fs::current_path(dir + "/cur");
    Language.CurrentLanguage.SetTextDir(dir + "/lang");
    ConfigRa.SetTextDir(dir + "/text");
    KitDirs.ProgramDir = dir + "/prog/";
    Session.KitActive = true;
    SetPort(0);
    InstallDoorDevice();
    // Drops whatever the setup itself sent, so that a test reads only its own output.
    link.TakeSent();
  }
  void TearDown() override {
    RestoreLocalOutput();
    ResetLanguage();
    // The current directory lies inside the tree, so the process goes back before the tree is
    // removed.
    fs::current_path(savedCwd);
    fs::remove_all(dir);
  }
  // The path is relative to the temporary directory, not to "cur". A failed ASSERT leaves only
  // this helper; the calling test goes on.
  void Write(const std::string& rel, std::string_view bytes) {
    ASSERT_TRUE(fixture::WriteHostFile(dir + "/" + rel, bytes));
  }

  std::string dir;
  fs::path savedCwd;
  fakes::FakeClock clock;
  LateKeyboard keyboard;
  fakes::FakeLink link;
  // The guards are declared after the fakes they refer to. Members are destroyed in reverse order,
  // so each guard goes before its fake.
  host::ScopedHost<host::Clock> g1{clock};
  host::ScopedHost<host::Keyboard> g2{keyboard};
  host::ScopedLink g3{link};
};

TEST_F(DisplayFileTest, TheSearchPicksTheVariantForTheTerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // each file holds its own path as text
    bool ansi, avatar, rip;
    const char* screenName;
    const char* shown;  // the file shown; nullptr for result 1
  } cases[] = {
      {"ansi: language directory first", {"lang/INTRO.ANS", "prog/INTRO.ANS"}, true, false, false, "INTRO", "lang/INTRO.ANS"},
      {"ansi: .DLK before .ANS", {"lang/INTRO.DLK", "lang/INTRO.ANS"}, true, false, false, "INTRO", "lang/INTRO.DLK"},
      {"avatar before ansi", {"lang/INTRO.ANS", "lang/INTRO.AVT"}, true, true, false, "INTRO", "lang/INTRO.AVT"},
      {"ansi only: no .AVT", {"lang/INTRO.AVT", "lang/INTRO.ASC"}, true, false, false, "INTRO", "lang/INTRO.ASC"},
      {"plain: .ASC replaces .DLK", {"lang/INTRO.DLK", "lang/INTRO.ASC"}, false, false, false, "INTRO", "lang/INTRO.ASC"},
      {"plain: .DLK of a later directory", {"lang/INTRO.DLK", "prog/INTRO.DLK"}, false, false, false, "INTRO", "prog/INTRO.DLK"},
      {"plain: the bare name", {"lang/INTRO.DLK", "cur/INTRO"}, false, false, false, "INTRO", "cur/INTRO"},
      {"plain: nothing else", {"lang/INTRO.DLK"}, false, false, false, "INTRO", nullptr},
      {"rip replaces .DLK", {"lang/INTRO.DLK", "lang/INTRO.RIP"}, true, false, true, "INTRO", "lang/INTRO.RIP"},
      {"rip missing: ansi goes on", {"lang/INTRO.DLK", "lang/INTRO.ANS"}, true, false, true, "INTRO", "lang/INTRO.ANS"},
      {"rip only in the language directory", {"prog/INTRO.RIP", "prog/INTRO.ASC"}, true, false, true, "INTRO", "prog/INTRO.ASC"},
      {"rip without ansi: .ASC wins", {"lang/INTRO.RIP", "lang/INTRO.ASC"}, false, false, true, "INTRO", "lang/INTRO.ASC"},
      {"program before current", {"prog/INTRO.ASC", "cur/INTRO.ASC"}, false, false, false, "INTRO", "prog/INTRO.ASC"},
      {"current before text", {"cur/INTRO.ASC", "text/INTRO.ASC"}, false, false, false, "INTRO", "cur/INTRO.ASC"},
      {"text directory", {"text/INTRO.ANS", "text/INTRO.ASC"}, true, false, false, "INTRO", "text/INTRO.ANS"},
      {"names found whatever their case", {"prog/intro.ans"}, true, false, false, "Intro", "prog/intro.ans"},
      {"a dot: opened unchanged", {"cur/INTRO.TXT", "cur/INTRO.TXT.ASC"}, false, false, false, "INTRO.TXT", "cur/INTRO.TXT"},
      {"a dot: nothing else tried", {"lang/INTRO.TXT.ASC"}, false, false, false, "INTRO.TXT", nullptr},
      {"a path: opened unchanged", {"text/INTRO", "text/INTRO.ASC"}, false, false, false, "../text/INTRO", "text/INTRO"},
      {"nothing at all", {}, true, true, false, "INTRO", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied, not removed: "cur" is the current directory.
    for (const char* d : {"lang", "prog", "cur", "text"})
      for (const auto& e : fs::directory_iterator(dir + "/" + d)) fs::remove_all(e.path());
    // The brackets make the later search match the whole name: "<cur/INTRO.TXT>" is not found in
    // the text of INTRO.TXT.ASC.
    for (const auto& f : c.files) Write(f, "<" + f + ">");
    Terminal.AnsiMode = c.ansi;
    Terminal.AvatarMode = c.avatar;
    ExitInfo.SetRip(c.rip);
    link.TakeSent();

    std::uint8_t result = DisplayFile(c.screenName, "", 0);

    EXPECT_EQ(result, c.shown ? 0 : 1);
    std::string sent = link.TakeSent();
    if (c.shown) {
      EXPECT_NE(sent.find("<"s + c.shown + ">"), std::string::npos) << sent;
    } else {
      EXPECT_EQ(sent, "");
    }
    // The flag must be down after a failed search as well as after a display.
    EXPECT_FALSE(Display.DisplayActive);
  }
}

// Lines "L01\r\n" to "L<count>\r\n".
std::string NumberedLines(int count) {
  std::string s;
  // Each line is exactly five bytes: L, two digits, CR and LF. LinesFrom relies on that width, so
  // count must stay below 100.
  for (int i = 1; i <= count; ++i) s += "L" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
  return s;
}
std::string LinesFrom(int first, int last) {
  std::string all = NumberedLines(last);
  return all.substr(5 * (first - 1));
}

// The visible part of the built-in text 68, "YN= Continue? [Yes/no/=]". The word in front lists
// the answer keys and is not shown.
const std::string kPrompt = "Continue? [Yes/no/=]";
// Backspace, blank, backspace wipes one character and leaves the cursor on its cell, ready for the
// next one to the left. The 20 characters of the prompt make 60 bytes.
std::string Erase() {
  std::string s;
  for (std::size_t i = 0; i < kPrompt.size(); ++i) s += "\x08 \x08";
  return s;
}

TEST_F(DisplayFileTest, PagingPromptsAfterEachScreenful) {
  Write("cur/LONG.ASC", NumberedLines(60));
  const std::string prompt = kPrompt + Erase();
  struct Case {
    const char* name;
    // In the second case Enter answers the first prompt, and the second prompt passes over x, ?,
    // the zero byte and the semicolon until y comes. The zero byte is why that literal needs its s
    // suffix: a std::string made from the plain literal would end there.
    std::string keys;
    std::uint16_t screenLength;
    std::uint8_t result;
    std::string sent;
  } cases[] = {
      {"yes, yes", "yY", 24, 0, LinesFrom(1, 23) + prompt + LinesFrom(24, 46) + prompt + LinesFrom(47, 60)},
      {"enter is yes; other keys ignored", "\rx?\0\x3by"s, 24, 0,
       LinesFrom(1, 23) + prompt + LinesFrom(24, 46) + prompt + LinesFrom(47, 60)},
      {"non-stop", "=", 24, 0, LinesFrom(1, 23) + prompt + LinesFrom(24, 60)},
      {"no", "yn", 24, 2, LinesFrom(1, 23) + prompt + LinesFrom(24, 46) + prompt},
      {"no, lower case", "N", 24, 2, LinesFrom(1, 23) + prompt},
      {"screen length 0 is 24", "n", 0, 2, LinesFrom(1, 23) + prompt},
      {"screen length 1 is 24", "n", 1, 2, LinesFrom(1, 23) + prompt},
      {"screen length 10", "=", 10, 0, LinesFrom(1, 9) + prompt + LinesFrom(10, 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKeyInput();
    keyboard.keys.assign(c.keys.begin(), c.keys.end());
    ExitInfo.User().SetScreenLength(c.screenLength);
    link.TakeSent();

    EXPECT_EQ(DisplayFile("LONG", "", 1), c.result);
    EXPECT_EQ(link.TakeSent(), c.sent);
    // A key left in the queue would mean that a prompt did not appear or did not wait for its
    // answer.
    EXPECT_TRUE(keyboard.keys.empty());
    // Answering = ends the paging of that display only; on return the setting is still 1.
    EXPECT_EQ(Display.DisplayPaging, 1);
  }
}

TEST_F(DisplayFileTest, LongLinesAndFormFeedsCountAsTheScreenDoes) {
  // The byte after the 80th column ends the line, so a line feed there is
  // not counted again; a form feed starts a new screen with the count at 0.
  std::string file = std::string(79, 'a') + "\n" + std::string(80, 'b') + "\n" + "\x0c" +
                     NumberedLines(30);
  Write("cur/WIDE.ASC", file);
  ExitInfo.User().SetScreenLength(24);
  keyboard.keys = {'n'};
  EXPECT_EQ(DisplayFile("WIDE", "", 1), 2);
  std::string sent = link.TakeSent();
  // After the form feed the counter starts at 0: 24 line feeds to the prompt.
  std::size_t at = sent.find(kPrompt);
  ASSERT_NE(at, std::string::npos);
  std::string before = sent.substr(0, at);
  // These 161 bytes are the two long lines with their line feeds, which reach the caller unchanged
  // and with no prompt among them.
  EXPECT_EQ(before.substr(0, 79 + 1 + 80 + 1), file.substr(0, 79 + 1 + 80 + 1));
  // The first screen of a file prompts after 23 lines, but after a form feed it takes 24.
  EXPECT_TRUE(before.ends_with("L23\r\nL24\r\n")) << before;
}

// The key arrives after 40 empty polls, part way through the 5000 bytes. Its code becomes the
// result and the rest of the file is dropped. The size sent is only bounded from both sides,
// because the exact stopping point depends on how often the display polls.
TEST_F(DisplayFileTest, AStopKeyEndsTheDisplayFromTheNextByte) {
  std::string file(5000, 'x');
  Write("cur/BIG.ASC", file);
  keyboard.keys = {'s'};
  keyboard.askedBeforeArrival = 40;

  std::uint8_t result = DisplayFile("BIG", "sS", 0);

  EXPECT_EQ(result, 's');
  std::string sent = link.TakeSent();
  EXPECT_GT(sent.size(), 0u);
  EXPECT_LT(sent.size(), file.size());
  EXPECT_FALSE(Display.DisplayActive);
  // The stop keys are gone: output flows again.
  std::cout << "after" << std::flush;
  EXPECT_EQ(link.TakeSent(), "after");
}

// With no stop keys given, a waiting key does not cut the output, and its code is returned once
// the whole file has gone out. With stop keys given, a key outside the set neither stops the
// display nor shows in the result, which is 0.
TEST_F(DisplayFileTest, OtherKeysDoNotStopButAKeyTypedWithoutStopKeysIsReported) {
  Write("cur/SHORT.ASC", "short");
  keyboard.keys = {'x'};
  EXPECT_EQ(DisplayFile("SHORT", "", 0), 'x');
  EXPECT_EQ(link.TakeSent(), "short");

  Write("cur/BIG.ASC", std::string(2000, 'y'));
  keyboard.keys = {'q'};
  keyboard.askedBeforeArrival = 5;
  EXPECT_EQ(DisplayFile("BIG", "sS", 0), 0);
  EXPECT_EQ(link.TakeSent(), std::string(2000, 'y'));
}

TEST_F(DisplayFileTest, ANestedCallLeavesTheStopKeysAndReportsNoKey) {
  Write("cur/INNER.ASC", "inner");
  // The test plays the outer display itself: the flag is up and one level is in use before the
  // call.
  Display.DisplayActive = true;
  Display.Depth = 1;
  keyboard.keys = {'s'};
  EXPECT_EQ(DisplayFile("INNER", "", 0), 0);
  EXPECT_TRUE(Display.DisplayActive);
  EXPECT_EQ(link.TakeSent(), "inner");
  EXPECT_EQ(DoorReadKey(), 's') << "the key is left for the outer call";
  // A failed nested search must not lower the flag either, since it belongs to the outer display.
  EXPECT_EQ(DisplayFile("MISSING", "", 0), 1);
  EXPECT_TRUE(Display.DisplayActive);
}

TEST_F(DisplayFileTest, NestingStopsAtEightLevels) {
  // A file that names itself through a macro nests one level per call; the
  // ninth call in progress finds nothing.
  Write("cur/SELF.ASC", "self");
  Display.DisplayActive = true;
  // One level is still free, so the call runs as the eighth and gives its level back on return.
  Display.Depth = kMaxDisplayDepth - 1;
  EXPECT_EQ(DisplayFile("SELF", "", 0), 0);
  EXPECT_EQ(link.TakeSent(), "self");
  EXPECT_EQ(Display.Depth, kMaxDisplayDepth - 1);
  Display.Depth = kMaxDisplayDepth;
  // At the limit the call gives 1, the same result as for a missing file.
  EXPECT_EQ(DisplayFile("SELF", "", 0), 1);
  EXPECT_EQ(link.TakeSent(), "");
  EXPECT_TRUE(Display.DisplayActive);
}

TEST_F(DisplayFileTest, TheLanguageFileGivesThePagingPrompt) {
  // The first word lists the keys in the order yes, no, non-stop, so here J, N and A are the
  // answers.
  Write("lang/P.RAL", fixture::CompileLanguage({{68, 0, "JNA Weiter? [Ja/nein/alle]"}}));
  Write("LANGUAGE.RA", fixture::LanguageRecordBytes("Deutsch", dir + "/lang/P.RAL", dir + "/lang"));
  RaConfig.BbsDir = dir + "/";
  ExitInfo.User().SetLanguageNumber(1);
  LoadLanguage();
  Write("lang/LONG.ASC", NumberedLines(30));
  // In this language y is no answer and is passed over; j is accepted for J.
  keyboard.keys = {'y', 'j'};
  EXPECT_EQ(DisplayFile("LONG", "", 1), 0);
  std::string sent = link.TakeSent();
  EXPECT_NE(sent.find("Weiter? [Ja/nein/alle]"), std::string::npos);
  // Seven lines of five bytes: what follows the one prompt, after the first 23 lines.
  EXPECT_EQ(sent.substr(sent.size() - 7 * 5), LinesFrom(24, 30));
}

// The bytes 0x0C, 0x16 and 0x19 in a display file: for an ANSI caller the
// glyphs a PC draws for them, on the caller's screen and the sysop's alike;
// for an AVATAR caller the commands they start, on both screens as before.
std::string Differences(const std::function<std::pair<std::uint8_t, std::uint8_t>(int, int)>& caller) {
  // Compares the 80 by 25 cells, numbered from 1, with the local screen and returns an empty
  // string when they agree. Once the list has reached 200 characters no further cell is added,
  // which keeps a failure message readable.
  std::string out;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      auto [ch, attr] = caller(x, y);
      // Taken as an unsigned byte, so that a character above 127 compares with the caller's by its
      // byte value.
      const auto localCh = static_cast<std::uint8_t>(screen::CharAt(x, y));
      const std::uint8_t localAttr = screen::AttrAt(x, y);
      // A blank's foreground does not show.
      const bool same = ch == localCh && (ch == ' ' ? (attr & 0x70) == (localAttr & 0x70) : attr == localAttr);
      if (!same && out.size() < 200)
        out += " (" + std::to_string(x) + "," + std::to_string(y) + ") local " + std::to_string(localCh) + "/" +
               std::to_string(localAttr) + " caller " + std::to_string(ch) + "/" + std::to_string(attr);
    }
  return out;
}

// The literal is split because a hex escape takes in all the hex digits that follow it: \x19
// joined to BCD would be read as one number.
const std::string kArtWithAvatarBytes =
    "\x1b[1;33mA\x19" "BCD \x16\x16 \x0c end\r\n\x1b[0;36m\x19\x19\x19 arrows\r\n\x16\x02" "done";

#ifdef DOLK_HAVE_VTERM
TEST_F(DisplayFileTest, AvatarCodeBytesInAnAnsiFileShowAsGlyphsOnBothScreens) {
  Write("cur/ART.ANS", kArtWithAvatarBytes);
  Terminal.AnsiMode = true;
  console::ClrScr();
  EXPECT_EQ(DisplayFile("ART", "", 0), 0);
  const std::string sent = link.TakeSent();
  EXPECT_EQ(sent, kArtWithAvatarBytes) << "the caller gets the file as it is";
  // Fourteen bytes fill fourteen cells: a control byte takes one cell like a letter.
  EXPECT_EQ(screen::RowText(1, 1, 14), "A\x19" "BCD \x16\x16 \x0c end");
  vterm_screen::AnsiTerminal caller(vterm_screen::Controls::kPcGlyphs);
  caller.Feed(sent);
  EXPECT_EQ(Differences([&caller](int x, int y) {
              auto c = caller.At(x, y);
              return std::make_pair(c.ch, c.attr);
            }),
            "");
}
#endif

// In this file 16 01 and a byte set the colour, 19 with a character and a count repeats that
// character, and 0C clears the screen. The count for the B's is the letter C, which is 67; the
// arrows are the byte 19 itself, repeated 3 times.
TEST_F(DisplayFileTest, AvatarCodesInAnAvatarFileActOnBothScreens) {
  const std::string art = "\x16\x01\x0e" "A\x19" "BCD\r\n\x16\x01\x1f\x19\x19\x03 arrows\x0c" "end";
  Write("cur/ART.AVT", art);
  Terminal.AvatarMode = true;
  EXPECT_EQ(DisplayFile("ART", "", 0), 0);
  const std::string sent = link.TakeSent();
  EXPECT_EQ(screen::RowText(1, 1, 4), "end ") << "the form feed cleared the screen";
  avatar_screen::AvatarTerminal caller;
  caller.Feed(sent);
  EXPECT_EQ(Differences([&caller](int x, int y) { return std::make_pair(caller.CharAt(x, y), caller.AttrAt(x, y)); }),
            "");
  // Before the form feed: 67 B's and three arrows, in their colours.
  console::SetTextAttr(7);
  // Colour 7 and a clear screen give the local side a known start to compare with the new terminal
  // below.
  console::ClrScr();
  link.TakeSent();
  const std::string beforeFeed = art.substr(0, art.find('\x0c'));
  Write("cur/PART.AVT", beforeFeed);
  EXPECT_EQ(DisplayFile("PART", "", 0), 0);
  // One A, 67 B's and the D fill 69 cells; the blank after them makes 70.
  EXPECT_EQ(screen::RowText(1, 1, 70), "A" + std::string(67, 'B') + "D ");
  // AttrAt takes the column first and then the row, the other way round from RowText.
  EXPECT_EQ(screen::AttrAt(2, 1), 0x0E);
  EXPECT_EQ(screen::RowText(2, 1, 10), "\x19\x19\x19 arrows");
  EXPECT_EQ(screen::AttrAt(1, 2), 0x1F);
  avatar_screen::AvatarTerminal partCaller;
  partCaller.Feed(link.TakeSent());
  EXPECT_EQ(Differences([&partCaller](int x, int y) {
              return std::make_pair(partCaller.CharAt(x, y), partCaller.AttrAt(x, y));
            }),
            "");
}

}  // namespace
