// The whole door as the board starts it: DoorMain through the kit's start
// and exit path, on a fixture board with a remote ANSI caller, the door's
// display file beside the program and keys typed at the local keyboard.
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "door/browse.h"
#include "door/command_line.h"
#include "door/credits.h"
#include "door/door_entry.h"
#include "door/search.h"
#include "door/user_file.h"
#include "kit/services/display_file.h"
#include "kit/services/language.h"
#include "kit/session/start_failure.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "tests/door/door_program_fixture.h"
#include "tests/door/door_fixture.h"
#include "tests/kit/session/start_fixture.h"
#include "door/door_reset.h"

namespace door_test {
namespace {

namespace fs = std::filesystem;
using screen::AttrAt;
using screen::CharAt;
using screen::RowText;

class DoorMainTest : public door_test::DoorProgramTest {
 protected:
  // A remote ANSI caller on COM1, the board's total calls, and USERS.BBS.
  void MakeBoard(const std::vector<std::string>& users, const std::string& more = "") {
    std::string d = "exitinfo.baud=2400\nexitinfo.totalcalls=18342\nexitinfo.statuspage=1\n"
                    "language.1.name=English\nlanguage.1.file=ENGLISH.RAL\n";
    for (const std::string& u : users) d += "users.bbs=" + u + "\n";
    d += more;
    ASSERT_EQ(t.Make(d), 0);
  }
  void Config(const std::string& text) { fixture::WriteBytes(doors + "VOK_USER.CFG", text); }
  // The six lines with the user file in the board directory.
  std::string Lines(const std::string& handles = "N", const std::string& style = "0\r\n") {
    return t.board + "\r\n100\r\n" + handles + "\r\n7\r\n-= pRIVATE =-\r\n" + style;
  }
  static std::vector<std::string> Numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("User " + std::to_string(i) + ";Hnd" + std::to_string(i) + ";Town;1;2");
    return v;
  }
  // The log's lines in order, line ends cut.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string log = Log();
    for (std::size_t p = 0, e; (e = log.find("\r\n", p)) != std::string::npos; p = e + 2)
      lines.push_back(log.substr(p, e - p));
    return lines;
  }
  bool Logged(const std::string& text) {
    for (const std::string& l : LogLines())
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }

};

TEST_F(DoorMainTest, FirstScreenThenExitThroughTheEndBanner) {
  std::vector<std::string> users = Numbered(13);
  users[0] = "Ann Lee;Annie;Rivertown;12;345;250";
  MakeBoard(users);
  Config(Lines());
  keyboard.checks.push_back([&] {
    // Counts beside the display file's labels, in cyan, from column 66.
    EXPECT_EQ(RowText(14, 66, 68), "13 ");
    EXPECT_EQ(AttrAt(66, 14), 3);
    EXPECT_EQ(RowText(18, 66, 71), "18342 ");
    EXPECT_EQ(AttrAt(70, 18), 3);
    EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/2] =-\xc4-");
    EXPECT_EQ(RowText(9, 5, 34), "Ann Lee            Rivertown  ");
    EXPECT_EQ(RowText(9, 50, 58), "12    345");
    EXPECT_EQ(RowText(19, 5, 11), "User 11");
    EXPECT_EQ(RowText(21, 14, 65), "[NEXT] [BACK] [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]");
    EXPECT_EQ(AttrAt(14, 21), 15);
    // The bar is hidden: the door has all 25 rows; its help lines are set.
    EXPECT_EQ(ExitInfo.StatusPage(), 10);
    EXPECT_EQ(StatusBar.HelpLine1.size(), 70u);
    EXPECT_EQ(StatusBar.HelpLine2.size(), 64u);
    EXPECT_EQ(StatusBar.HelpLine1.substr(26, 31), "[\xc4\xc4\xc4\xcd\xcd[V\xadK USERLIST V0.5]\xcd\xcd\xc4\xc4\xc4]");
    // The caller has been sent the same screen.
    EXPECT_NE(link.sent.find("PaGE [1/2]"), std::string::npos);
    // EXITINFO.BBS is blanked until the exit writes it back.
    fixture::WriteBytes(t.node + "/EXITINFO.BBS", std::string(2363, '\0'));
    keyboard.Keys("<\r");  // left from NEXT wraps to EXIT
  });
  EXPECT_EQ(RunDoor(), 0);
  EXPECT_TRUE(keyboard.checks.empty());
  EXPECT_EQ(RowText(1, 1, 32), "[V\xadK] USERLIST V0.5 - VORTaN 96 ");
  EXPECT_EQ(AttrAt(2, 1), 12);
  EXPECT_EQ(AttrAt(3, 1), 4);
  EXPECT_EQ(RowText(2), std::string(80, ' '));
  EXPECT_NE(link.sent.find("USERLIST V0.5 - "), std::string::npos);
  std::string exi = fixture::ReadBytes(t.node + "/EXITINFO.BBS");
  ASSERT_EQ(exi.size(), 2363u);
  EXPECT_EQ(exi.substr(242, 8), "John Doe");
  EXPECT_TRUE(Logged("  [\xc4\xc4\xc4\xcd\xcd[V\xadK USERLIST V0.5]\xcd\xcd\xc4\xc4\xc4]  "));
}

TEST_F(DoorMainTest, MissingFilesShowTheirErrorAndEndWithCodeZero) {
  struct Case {
    const char* name;
    bool config;      // VOK_USER.CFG is there
    std::string dir;  // the directory named in the message
    std::string what;
    std::uint8_t page;  // the status page left showing
    std::string fix;    // the start of what the sysop is told to change
  };
  const Case cases[] = {
      {"no VOK_USER.CFG", false, "", "VOK_USER.CFG not found!..", 1,
       "The door's settings are VOK_USER.CFG in the program's directory: copy"},
      {"no USERS.BBS", true, "", "/USERS.BBS not found!..", 10, "Line 1 of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeBoard({});
    const std::string dir = c.config ? t.root + "/gone" : doors;
    if (c.config) Config(dir + "\r\n100\r\nN\r\n7\r\nx\r\n0\r\n");
    // The caller's link is none of the program's own descriptors here.
    setenv("FOSSIL_COM1", "fd:9", 1);
    std::ostringstream err;
    StartFailure.ErrorStream = &err;
    EXPECT_EQ(RunDoor(), 0);
    StartFailure.ErrorStream = nullptr;
    unsetenv("FOSSIL_COM1");
    // What to change goes to the sysop (standard error and the log), not to
    // the caller.
    const std::string fix = c.config ? c.fix + doors + "VOK_USER.CFG names \"" + dir + "\", where no user base is" : c.fix;
    EXPECT_NE(err.str().find("   " + fix), std::string::npos) << err.str();
    EXPECT_NE(LogLines().back().find(fix), std::string::npos);
    EXPECT_EQ(link.sent.find(fix), std::string::npos);
    const std::string line = "-=[ Error! " + dir + c.what + " ]=-";
    // The screen line ends in a space: its last cell is written in yellow.
    const int len = static_cast<int>(line.size()) + 1;
    EXPECT_EQ(RowText(2, 1, len + 1), line + "  ");
    EXPECT_EQ(AttrAt(1, 2), 14);
    EXPECT_EQ(AttrAt(len, 2), 14);
    EXPECT_NE(AttrAt(len + 1, 2), 14);
    EXPECT_NE(link.sent.find(line + " \r\n"), std::string::npos);
    // The log line has no trailing space.
    std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(Logged(line));
    EXPECT_EQ(ExitInfo.StatusPage(), c.page);
    EXPECT_TRUE(fs::exists(t.node + "/EXITINFO.BBS"));
    TearDown();
  }
}

TEST_F(DoorMainTest, ConfigurationChoicesOnTheFirstScreen) {
  struct Case {
    const char* name;
    std::string handles, style;  // lines 3 and 6 (style with its line end)
    const char* firstName;       // column 5 of row 9
    char bar;                    // column 3 of row 16 once the light has had time to start
  };
  const Case cases[] = {
      {"y selects handles, style 1 runs the side bars", "y", "1\r\n", "Annie", '\xb3'},
      {"Y selects handles", "Y", "0\r\n", "Annie", ' '},
      {"n selects names", "n", "1\r\n", "Ann Lee", '\xb3'},
      {"without its last line the style is 0", "N", "", "Ann Lee", ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeBoard({"Ann Lee;Annie;Rivertown;1;2"});
    Config(Lines(c.handles, c.style));
    // The light starts once the 2400-baud line has carried the first
    // screen: some seconds, here a tick a wait.
    int waits = 0;
    std::function<void()> check = [&] {
      if (CharAt(3, 16) != '\xb3' && ++waits < 1000) {
        keyboard.checks.push_front(check);
        return;
      }
      EXPECT_EQ(RowText(9, 5, 4 + static_cast<int>(std::strlen(c.firstName)) + 1),
                std::string(c.firstName) + " ");
      EXPECT_EQ(CharAt(3, 16), c.bar);
      EXPECT_EQ(RowText(14, 66, 67), "1 ");
      EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/1] =-\xc4-");
      keyboard.Keys("<\r");
    };
    keyboard.checks.push_back(check);
    EXPECT_EQ(RunDoor(), 0);
    EXPECT_TRUE(keyboard.checks.empty());
    TearDown();
  }
}

TEST_F(DoorMainTest, FieldsOfUsersShowAsText) {
  // A name with a colour code that would clear the screen, a location with
  // ^X and a command after it on a board that runs such commands, a handle
  // with a macro code and a sequence.
  MakeBoard({"`S:Evil`f12:;\x0bX\x1b[2J;\x18" "del *.*|;1;2", "Next User;;Town;3;4"}, "config.allowcommands=1\n");
  Config(Lines());
  keyboard.checks.push_back([&] {
    EXPECT_EQ(RowText(9, 5, 17), "`S:Evil`f12: ");
    EXPECT_EQ(RowText(9, 24, 33), ".del *.*| ");
    EXPECT_EQ(AttrAt(5, 9), 7);
    EXPECT_EQ(RowText(10, 5, 13), "Next User");
    // Nothing cleared the screen: the frame and the counts stand.
    EXPECT_EQ(RowText(14, 66, 67), "2 ");
    EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/1] =-\xc4-");
    keyboard.Keys("<\r");
  });
  EXPECT_EQ(RunDoor(), 0);
  EXPECT_TRUE(keyboard.checks.empty());
}

TEST_F(DoorMainTest, AnsiAndAvatarCallersGetTheSameFrame) {
  for (const char* terminal : {"user.ansi=1\n", "user.ansi=0\nuser.avatar=1\n"}) {
    SCOPED_TRACE(terminal);
    SetUp();
    MakeBoard(Numbered(3), terminal);
    Config(Lines());
    keyboard.checks.push_back([&] {
      // The display file's frame: the column heading from column 4 of row 8,
      // the labels beside the counts, the art line on row 21.
      EXPECT_EQ(RowText(8, 4, 16), "\xb4NAME/HANDLE\xc3");
      EXPECT_EQ(RowText(13, 64, 74), "tOTAL uSERS");
      EXPECT_EQ(RowText(17, 64, 74), "tOTAL cALLS");
      EXPECT_EQ(CharAt(2, 21), '\xb0');
      EXPECT_EQ(RowText(14, 66, 67), "3 ");
      EXPECT_EQ(RowText(18, 66, 71), "18342 ");
      EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/1] =-\xc4-");
      EXPECT_EQ(RowText(11, 5, 10), "User 3");
      keyboard.Keys("<\r");
    });
    EXPECT_EQ(RunDoor(), 0);
    EXPECT_TRUE(keyboard.checks.empty());
    TearDown();
  }
}

TEST_F(DoorMainTest, EmptyUserFileStillShowsPageOneOfOne) {
  MakeBoard({});
  fixture::WriteBytes(t.board + "/USERS.BBS", "");
  Config(Lines());
  keyboard.checks.push_back([&] {
    EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/1] =-\xc4-");
    EXPECT_EQ(RowText(14, 66, 67), "0 ");
    for (int y = 9; y <= 19; ++y) EXPECT_EQ(RowText(y, 5, 60), std::string(56, ' ')) << y;
    keyboard.Keys("\r\r<\r");  // NEXT and BACK change nothing, then EXIT
  });
  EXPECT_EQ(RunDoor(), 0);
  EXPECT_TRUE(keyboard.checks.empty());
}

// Another board's user base, named by line 7 or told by line 1, or named by
// --users: its users on the first screen, or the error line with the file
// the door looked for.
TEST_F(DoorMainTest, OtherBoardsUserBasesAndTheirErrorLines) {
  const std::string tsv = "name\thandle\tlocation\tuploads\tdownloads\nAnn Lee\tAnnie\tRivertown\t12\t345\n"
                          "Bo Jones\t\tShelbyville\t1\t2\n";
  struct Case {
    const char* name;
    std::string file, bytes;   // below the board directory ("" for none)
    std::string line1, line7;  // line 1 below the board directory
    std::string users;         // --users, below the board directory ("" for none)
    std::string tried;         // the error line's file, below the board directory; "" when it starts
  } cases[] = {
      {"a table named on line 7", "export.txt", tsv, "/export.txt", "TABLE", "", ""},
      {"a table told by its name", "users.tsv", tsv, "/users.tsv", "", "", ""},
      {"an unknown line 7 is told by line 1", "users.tsv", tsv, "/users.tsv", "WWIV", "", ""},
      {"--users in place of line 1", "x/users.tsv", tsv, "/gone", "", "/x/users.tsv", ""},
      {"Synchronet named, nothing there", "", "", "", "SYNCHRONET", "", "/user.tab"},
      {"a missing file named user.tab", "", "", "/data/user/user.tab", "", "", "/data/user/user.tab"},
      {"ENiGMA named, no database", "", "", "/db", "ENIGMA", "", "/db/user.sqlite3"},
      {"a corrupt database", "user.sqlite3", std::string(4096, 'x'), "", "", "", "/user.sqlite3"},
      {"a table without its columns", "users.tsv", "who\twhere\n", "/users.tsv", "", "", "/users.tsv"},
      {"--users naming nothing", "", "", "", "", "/nothing/users.dat", "/nothing/users.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeBoard({});
    if (!c.file.empty()) {
      fs::create_directories(fs::path(t.board + "/" + c.file).parent_path());
      fixture::WriteBytes(t.board + "/" + c.file, c.bytes);
    }
    Config(t.board + c.line1 + "\r\n100\r\nN\r\n7\r\n-= pRIVATE =-\r\n0\r\n" + c.line7 + "\r\n");
    if (!c.users.empty()) DoorOptions.Users = t.board + c.users;
    if (c.tried.empty()) {
      keyboard.checks.push_back([&] {
        EXPECT_EQ(RowText(9, 5, 34), "Ann Lee            Rivertown  ");
        EXPECT_EQ(RowText(9, 50, 58), "12    345");
        EXPECT_EQ(RowText(10, 5, 16), "Bo Jones    ");
        EXPECT_EQ(RowText(14, 66, 67), "2 ");
        EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/1] =-\xc4-");
        keyboard.Keys("<\r");
      });
    }
    EXPECT_EQ(RunDoor(), 0);
    if (c.tried.empty()) {
      EXPECT_TRUE(keyboard.checks.empty());
      EXPECT_EQ(Logged("line 7 names no kind of user base (RA, SYNCHRONET, ENIGMA, MYSTIC, TABLE); the kind is told by line 1"),
                c.line7 == "WWIV");
    } else {
      const std::string line = "-=[ Error! " + t.board + c.tried + " not found!.. ]=-";
      EXPECT_EQ(RowText(2, 1, static_cast<int>(line.size())), line);
      EXPECT_EQ(AttrAt(1, 2), 14);
      EXPECT_TRUE(Logged(line)) << Log();
    }
    TearDown();
  }
}

}  // namespace
}  // namespace door_test
