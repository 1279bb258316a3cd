// The board adapter of start-up: which session it finds, the message of
// every drop file it cannot use, the images it fills and how it reaches the
// caller.
#include "adapters/session_adapter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "adapters/dorinfo.h"
#include "kit/core/board_images.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/session_state.h"
#include "kit/services/log.h"
#include "kit/session/door_start.h"
#include "kit/session/drop_files.h"
#include "kit/session/kit_reset.h"
#include "tests/support/board_fixture.h"
#include "tests/support/program_end.h"

namespace {

namespace fs = std::filesystem;
using fixture::ReadBytes;
using fixture::WriteBytes;

// The path ends in a slash because the tests append fixture names such as
// "mystic-1.10a38/linux/DOOR.SYS" to it directly.
const std::string kDropFiles = fixture::BoardFixtures() + "/dropfiles/";

// The lines of a good DOOR32.SYS, to be spoilt one at a time.
std::string Door32(std::vector<std::string> lines = {"2", "-1", "38400", "Some BBS", "7", "Ann Lee", "Annie",
                                                     "20", "45", "1", "3"}) {
  // The place in the list is the line number the messages use: the eighth entry is the security
  // level, the tenth the emulation and the eleventh the node. A shorter list gives a file that
  // stops early, which the cases below use on purpose.
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Runs each test inside a temporary board: the node directory is the working directory, std::cout
// is caught in a string, and the kit's global state is reset. A test puts files in the node
// directory, sets SessionAdapter.Options, calls Find() and then looks at the globals. Those
// globals outlive a Find(), so a test that goes through several sessions calls Reset() between
// them and sets its options after it, not before.
class SessionAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values inherited from the shell would change the answers: SBBSCTRL turns telnet off for a
    // socket, and FOSSIL_COM1 replaces the link the adapter chose for the first port.
    for (const char* v : {"RA", "SBBSCTRL", "SBBSNODE", "FOSSIL_COM1"}) unsetenv(v);
    char buf[4096];
    // getcwd gives null when it fails, for instance on a path longer than the buffer; the root
    // directory then serves as the place to go back to.
    oldCwd = getcwd(buf, sizeof buf) ? buf : "/";
    ASSERT_EQ(chdir(t.node.c_str()), 0);
    Reset();
    // rdbuf returns the buffer it replaces. TearDown has to put it back, since out dies with the
    // fixture and std::cout would be left writing to a destroyed buffer.
    saved = std::cout.rdbuf(out.rdbuf());
  }
  // The kit as start-up finds it when the adapter is asked: the program in
  // the root, started in the node directory.
  void Reset() {
    // The resets come first so that the directories and the log name set below are what stands
    // when Find() runs.
    ResetKit();
    ResetSessionAdapter();
    KitDirs.StartDir = (t.node + "/").c_str();
    KitDirs.ProgramDir = (t.root + "/").c_str();
    ConfigRa.SetLogFileName((t.root + "/DOLK.LOG").c_str());
  }
  void TearDown() override {
    std::cout.rdbuf(saved);
    // A plain failure rather than an ASSERT, which would return here and leave the environment and
    // the kit as this test made them for the next one.
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
    for (const char* v : {"RA", "SBBSCTRL", "SBBSNODE"}) unsetenv(v);
    ResetKit();
  }

  // FindAdapterSession's answer, or nullopt when it ended the start-up (its
  // message is then in Message()).
  std::optional<bool> Find() {
    // Message() must hold the output of this run alone, as tests call Find() several times and
    // compare the whole text.
    out.str("");
    std::optional<bool> found;
    // HaltCode runs the lambda and gives the exit code if the program ended inside it. In that
    // case the assignment to found is not reached and it stays nullopt. So there are three
    // answers: true when the adapter made the session, false when the start-up is left to Remote
    // Access, and nullopt when a message ended it. Ending with a message counts as exit code 0.
    if (const std::optional<int> halt = program_end::HaltCode([&] { found = FindAdapterSession(); })) {
      EXPECT_EQ(*halt, 0);
    }
    return found;
  }
  std::string Message() const { return out.str(); }
  void CopyFixture(const std::string& from, const std::string& to) {
    // Without overwrite_existing the copy would fail where a test has already written a spoilt
    // file under the same name.
    fs::copy_file(kDropFiles + from, t.node + "/" + to, fs::copy_options::overwrite_existing);
  }
  std::string Log() const { return ReadBytes(t.root + "/DOLK.LOG"); }

  fixture::TempBoard t;
  std::ostringstream out;
  std::streambuf* saved = nullptr;
  std::string oldCwd;
};

// Every drop file the door cannot use ends the start-up with one line that
// names the file and the line, and never shows what stands in it.
TEST_F(SessionAdapterTest, MalformedDropFilesGiveTheirMessage) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  std::string doorSys = ReadBytes(kDropFiles + "synchronet-3.22a/dos/DOOR.SYS");
  // Gives the fixture with one line replaced, the line counted from 1 as in the messages. The
  // views point into doorSys, so the lines are copied into strings before one is changed. A line
  // number past the end of the fixture makes at() throw instead of testing nothing.
  auto doorSysWith = [&](std::size_t line, const std::string& text) {
    const std::vector<std::string_view> views = SplitDropFileLines(doorSys);
    std::vector<std::string> lines(views.begin(), views.end());
    lines.at(line - 1) = text;
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
  };
  struct Case {
    const char* name;
    std::string file, bytes;
    std::string message;  // after " \xfe " and the path
  } cases[] = {
      {"empty", "DOOR32.SYS", "", " is empty."},
      {"only blank lines", "DOOR32.SYS", "\r\n  \r\n", " is empty."},
      {"one line", "DOOR32.SYS", "2\r\n", ", line 2: missing: a DOOR32.SYS has 11 lines."},
      {"binary junk", "DOOR32.SYS", binary + binary, ", line 1: holds control characters."},
      {"a huge line", "DOOR32.SYS", Door32({"2", "-1", "38400", std::string(300, 'B')}),
       ", line 4: longer than 255 characters."},
      {"a huge file", "DOOR.SYS", std::string(70000, 'A'), " is larger than 64 KB: no drop file."},
      {"a line too many", "DOOR32.SYS", Door32() + "extra\r\n",
       ", line 12: one line too many: a DOOR32.SYS has 11 lines."},
      {"no number", "DOOR32.SYS", Door32({"2", "-1", "38400", "BBS", "7", "Ann", "Annie", "high", "45", "1", "3"}),
       ", line 8: the security level must be a number from 0 to 65535."},
      {"a comm type of 3", "door32.sys", Door32({"3", "-1", "38400", "BBS", "7", "Ann", "Annie", "20", "45", "1", "3"}),
       ", line 1: the comm type must be a number from 0 to 2."},
      {"no name at all", "DOOR32.SYS", Door32({"2", "-1", "38400", "BBS", "7", "", "", "20", "45", "1", "3"}),
       ", line 6: the caller's name is empty."},
      {"a node past 255", "DOOR32.SYS", Door32({"2", "-1", "38400", "BBS", "7", "Ann", "", "20", "45", "1", "256"}),
       ", line 11: the node must be a number from 0 to 255."},
      {"DOOR.SYS without its port", "DOOR.SYS", doorSysWith(1, "PORT1"),
       ", line 1: the port must read COMn: (COM0: local)."},
      {"DOOR.SYS graphics", "DOOR.SYS", doorSysWith(20, "COLOUR"),
       ", line 20: the graphics mode must be GR, NG or 7E."},
      {"DOOR.SYS cut short", "DOOR.SYS", doorSys.substr(0, 120), ", line 19: missing: a DOOR.SYS has 31 to 52 lines."},
      {"DORINFO baud", "DORINFO1.DEF", "BBS\r\nA\r\nB\r\nCOM1\r\nfast\r\n0\r\nX\r\nY\r\nZ\r\n1\r\n5\r\n6\r\n",
       ", line 5: the baud rate must be a number, as in 38400 BAUD,N,8,1."},
      {"an unknown file", "session.txt", "hello\r\nworld\r\n",
       " is no drop file this door reads: DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or EXITINFO.BBS."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = t.node + "/" + c.file;
    WriteBytes(path, c.bytes);
    // Naming the file takes the search of the start directory out of the test, so even session.txt
    // is read and answered with a message.
    SessionAdapter.Options.DropFile = path;
    EXPECT_EQ(Find(), std::nullopt);
    EXPECT_EQ(Message(), " \xfe " + path + c.message + "\r\n");
    // A refused file must end the start-up before a kit session is begun.
    EXPECT_FALSE(Session.KitActive);
    // The table uses both DOOR32.SYS and door32.sys; on a file system that tells case apart, a
    // file left behind would stand beside the next one.
    fs::remove(path);
  }
}

// The password (DOOR.SYS line 14) is never shown, even when its line is the
// one refused.
TEST_F(SessionAdapterTest, APasswordLineInAMessageIsNamedNotShown) {
  const std::string file = ReadBytes(kDropFiles + "mystic-1.10a38/linux/DOOR.SYS");
  const std::vector<std::string_view> views = SplitDropFileLines(file);
  std::vector<std::string> lines(views.begin(), views.end());
  lines.at(13) = "SECRET" + std::string(300, 'S');
  std::string bytes;
  // Joined with a bare line feed, where the DOOR32.SYS lines above end in CR LF; the line number
  // in the message shows that both are split alike.
  for (const std::string& l : lines) bytes += l + "\n";
  WriteBytes(t.node + "/DOOR.SYS", bytes);
  SessionAdapter.Options.DropFile = "DOOR.SYS";
  EXPECT_EQ(Find(), std::nullopt);
  EXPECT_NE(Message().find(", line 14: longer than 255 characters."), std::string::npos) << Message();
  EXPECT_EQ(Message().find("SECRET"), std::string::npos);
  // A good one: nothing of the password in the image, the session or the log.
  CopyFixture("mystic-1.10a38/linux/DOOR.SYS", "DOOR.SYS");
  ASSERT_EQ(Find(), true) << Message();
  // The image is searched as raw bytes, not through its fields, so text left between or behind the
  // fields would be found too.
  const std::string image(ExitInfo.bytes.begin(), ExitInfo.bytes.end());
  EXPECT_EQ(image.find("SECRET"), std::string::npos);
  EXPECT_EQ(Log().find("SECRET"), std::string::npos);
}

// What a fixture drop file puts into the images the kit reads.
TEST_F(SessionAdapterTest, TheImagesHoldWhatTheDropFileGave) {
  CopyFixture("mystic-1.10a38/linux/DOOR.SYS", "DOOR.SYS");
  ASSERT_EQ(Find(), true) << Message();
  const auto u = ExitInfo.User();
  EXPECT_EQ(ExitInfo.BaudRate(), 38400);
  EXPECT_EQ(ExitInfo.TimeLimit(), 60);
  EXPECT_EQ(ExitInfo.UserRecordNumber(), 1) << "user 2, from 0";
  EXPECT_FALSE(ExitInfo.Rip());
  // The text stays in code page 437, where \x81 is a small u with umlaut; nothing is turned into
  // UTF-8 on the way into the image.
  EXPECT_EQ(u.Name(), "J\x81rgen M\x81ller");
  EXPECT_EQ(u.Handle(), "Blitz");
  EXPECT_EQ(u.Location(), "M\x81nchen, DE");
  EXPECT_EQ(u.VoicePhone(), "089-555-0199");
  EXPECT_EQ(u.DataPhone(), "");
  EXPECT_EQ(u.Security(), 50);
  EXPECT_EQ(u.TimesCalled(), 412);
  EXPECT_EQ(u.Uploads(), 12);
  EXPECT_EQ(u.Downloads(), 97);
  EXPECT_EQ(u.UploadsK(), 5120);
  EXPECT_EQ(u.DownloadsK(), 71680);
  EXPECT_EQ(u.MsgsPosted(), 145);
  EXPECT_EQ(u.ScreenLength(), 24);
  EXPECT_EQ(u.BirthDate(), "11-03-75");
  // Dates in the image are month, day and two-digit year, which the 20 in the middle shows.
  EXPECT_EQ(u.LastCallDate(), "12-20-26");
  EXPECT_EQ(u.LastCallTime(), "18:02");
  EXPECT_EQ(u.Attribute1() & 0x08, 0x08) << "ANSI";
  EXPECT_EQ(u.Attribute2() & 0x02, 0) << "no AVATAR";
  EXPECT_EQ(Session.NodeNumber, 2);
  EXPECT_EQ(Session.ComPort, 1);
  EXPECT_TRUE(Session.ExitInfoLoaded);
  EXPECT_EQ(DropFiles.ConnectSpeed, 38400u);
  EXPECT_EQ(DropFiles.SysopName, "Sysop");
  // ENiGMA's 115200 does not fit the image's 16 bits; the status bar reads it beside.
  Reset();
  CopyFixture("enigma-0.5.0-beta/node1/door32.sys", "door32.sys");
  // Leaves door32.sys as the one drop file here, so the values below can't come from the DOOR.SYS
  // read before.
  fs::remove(t.node + "/DOOR.SYS");
  ASSERT_EQ(Find(), true) << Message();
  // The speed is held at the largest 16-bit value. Cut down to 16 bits instead, 115200 would read
  // as 115200 - 65536 = 49664, a believable but wrong speed.
  EXPECT_EQ(ExitInfo.BaudRate(), 65535);
  EXPECT_EQ(DropFiles.ConnectSpeed, 115200u);
  EXPECT_EQ(DropFiles.BoardName, "Another Fine ENiGMA\xab BBS");
  EXPECT_EQ(ExitInfo.TimeLimit(), 546);
}

// DOOR32.SYS emulations 0 to 4.
TEST_F(SessionAdapterTest, EmulationsBecomeTheTerminalFlags) {
  struct Case {
    const char* emulation;
    bool ansi, avatar, rip;
  } cases[] = {{"0", false, false, false}, {"1", true, false, false}, {"2", false, true, false},
               {"3", true, false, true},   {"4", true, false, false}};
  // There is no Reset() between the rounds, so a flag left from the round before would show:
  // emulation 2 must clear the ANSI flag that 1 set, and 4 must clear the RIP flag that 3 set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emulation);
    WriteBytes(t.node + "/DOOR32.SYS", Door32({"0", "-1", "38400", "B", "1", "Ann", "A", "20", "45", c.emulation, "1"}));
    ASSERT_EQ(Find(), true) << Message();
    EXPECT_EQ((ExitInfo.User().Attribute1() & 0x08) != 0, c.ansi);
    EXPECT_EQ((ExitInfo.User().Attribute2() & 0x02) != 0, c.avatar);
    EXPECT_EQ(ExitInfo.Rip(), c.rip);
  }
}

// Which session the start directory holds, and which file stands for it.
TEST_F(SessionAdapterTest, TheSessionIsFoundInTheStartDirectory) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // fixture paths copied into the node directory by their names
    int raExitInfo;                  // a Remote Access board: CONFIG.RA and an EXITINFO.BBS of
                                     //   this size beside them; -1 none
    std::optional<bool> adapter;     // nullopt: a message
    // Empty where the adapter takes no file; the path is then not compared.
    std::string read;                // the file taken
    int node = 0;                    // -N
  } cases[] = {
      {"DOOR32.SYS first", {"enigma-0.5.0-beta/node1/DOOR.SYS", "enigma-0.5.0-beta/node1/door32.sys",
                            "enigma-0.5.0-beta/node1/DORINFO1.DEF"}, -1, true, "door32.sys"},
      {"then DOOR.SYS", {"mystic-1.10a38/linux/DOOR.SYS", "mystic-1.10a38/linux/DORINFO1.DEF"}, -1, true,
       "DOOR.SYS"},
      {"then DORINFO1.DEF in any case", {"synchronet-3.22a/native-socket/DORINFO1.DEF"}, -1, true,
       "DORINFO1.DEF"},
      {"node 3's DORINFO3.DEF with -N 3", {"enigma-0.5.0-beta/node3/DORINFO3.DEF"}, -1, true, "DORINFO3.DEF", 3},
      {"no DORINFO3.DEF without -N", {"enigma-0.5.0-beta/node3/DORINFO3.DEF"}, -1, false, ""},
      {"nothing: the Remote Access start-up", {}, -1, false, ""},
      {"a Remote Access board wins", {"mystic-1.10a38/linux/door32.sys"}, 2363, false, ""},
      {"a short EXITINFO.BBS beside DOOR32.SYS is another board's", {"mystic-1.10a38/linux/door32.sys"}, 1000, true,
       "door32.sys"},
      {"beside DORINFO1.DEF a short one is Remote Access's as ever",
       {"synchronet-3.22a/native-socket/DORINFO1.DEF"}, 0, false, ""},
  };
  // The sizes decide the Remote Access cases. With CONFIG.RA there, 2363 bytes win over a
  // door32.sys, while 1000 bytes lose to it. Beside DORINFO1.DEF even an EXITINFO.BBS of 0 bytes
  // leaves the start-up to Remote Access.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    for (const auto& e : fs::directory_iterator(t.node)) fs::remove(e.path());
    // The copy keeps the fixture's own spelling, door32.sys or DOOR.SYS, because the case of the
    // name is part of what is tested.
    for (const std::string& f : c.files) CopyFixture(f, fs::path(f).filename().string());
    // A size of 0 still writes both files; -1 is what stands for no Remote Access board.
    if (c.raExitInfo >= 0) {
      WriteBytes(t.node + "/CONFIG.RA", std::string(6331, '\0'));
      WriteBytes(t.node + "/EXITINFO.BBS", std::string(static_cast<std::size_t>(c.raExitInfo), '\0'));
    }
    SessionAdapter.Options.Node = c.node;
    EXPECT_EQ(Find(), c.adapter) << Message();
    if (!c.read.empty()) {
      // The path must carry the name as the directory spells it, so it is compared with the
      // fixture's spelling, not with an upper-case form.
      EXPECT_EQ(SessionAdapter.Session.path, t.node + "/" + c.read);
    }
  }
}

// Synchronet's DORINFO door type leaves a QuickBBS-shaped EXITINFO.BBS beside
// DORINFO1.DEF: without CONFIG.RA it is never read; named with -D it is
// taken only with CONFIG.RA and the size of Remote Access 2.x.
TEST_F(SessionAdapterTest, AnotherBoardsExitInfoIsNeverReadAsRemoteAccess) {
  WriteBytes(t.node + "/EXITINFO.BBS", std::string(1000, 'Q'));
  CopyFixture("synchronet-3.22a/native-socket/DORINFO1.DEF", "DORINFO1.DEF");
  ASSERT_EQ(Find(), true) << Message();
  EXPECT_EQ(SessionAdapter.Session.kind, DropFileKind::kDorInfo);

  Reset();
  SessionAdapter.Options.DropFile = "EXITINFO.BBS";
  EXPECT_EQ(Find(), std::nullopt);
  EXPECT_EQ(Message(), " \xfe " + t.node + "/EXITINFO.BBS is no Remote Access 2.x EXITINFO.BBS: that needs "
                                             "CONFIG.RA and 2363 bytes.\r\n");
  // The file is still the 1000 bytes written at the start, so CONFIG.RA alone does not make it
  // acceptable.
  WriteBytes(t.node + "/CONFIG.RA", std::string(6331, '\0'));
  EXPECT_EQ(Find(), std::nullopt) << "CONFIG.RA but too short";
  WriteBytes(t.node + "/EXITINFO.BBS", std::string(2363, 'R'));
  // The contents are nothing but the letter R, so it is the size that lets the file through at
  // this point. The answer false hands the session to the Remote Access start-up, which gets the
  // file's path through DoorStartInfo.
  EXPECT_EQ(Find(), false);
  EXPECT_EQ(DoorStartInfo.RaExitInfoPath, t.node + "/EXITINFO.BBS");
  // No Reset() before this: the same file is still named and was accepted a moment ago, so it is
  // the local option beside it that ends the start-up.
  SessionAdapter.Options.Local = true;
  EXPECT_EQ(Find(), std::nullopt) << Message();
}

// The option may name a file, in any case and relative to the start directory, or a directory that
// is then searched. A named file that can't be had ends the start-up instead of falling back to a
// search or to Remote Access.
TEST_F(SessionAdapterTest, DropFilesNamedOnTheCommandLine) {
  fs::create_directories(t.root + "/drop");
  fs::copy_file(kDropFiles + "enigma-0.5.0-beta/node3/door32.sys", t.root + "/drop/door32.sys");
  // Under this name the file can be known only by its content. The name gives no node either, so
  // the session is on node 1 although the copy was made from DORINFO3.DEF.
  fs::copy_file(kDropFiles + "enigma-0.5.0-beta/node3/DORINFO3.DEF", t.root + "/drop/session.def");
  struct Case {
    const char* name;
    std::string path;
    std::optional<bool> adapter;
    DropFileKind kind;
    int node;
  } cases[] = {
      {"by name, any case", t.root + "/drop/DOOR32.SYS", true, DropFileKind::kDoor32Sys, 3},
      {"relative to the start directory", "../drop/door32.sys", true, DropFileKind::kDoor32Sys, 3},
      {"by content", t.root + "/drop/session.def", true, DropFileKind::kDorInfo, 1},
      // A board's node directory (Mystic's %P): its drop file as in the
      // start directory.
      {"the directory", t.root + "/drop", true, DropFileKind::kDoor32Sys, 3},
      {"the directory with a separator", t.root + "/drop/", true, DropFileKind::kDoor32Sys, 3},
      {"a directory without one", t.root + "/node", std::nullopt, DropFileKind::kUnknown, 1},
      {"missing", t.root + "/drop/DOOR.SYS", std::nullopt, DropFileKind::kUnknown, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also puts the kind back to kUnknown, which the two failing cases expect; otherwise they
    // would see the kind of the case before.
    Reset();
    SessionAdapter.Options.DropFile = c.path;
    EXPECT_EQ(Find(), c.adapter) << Message();
    EXPECT_EQ(SessionAdapter.Session.kind, c.kind);
    if (c.adapter) {
      EXPECT_EQ(Session.NodeNumber, c.node);
    }
  }
  // The output is still that of the last Find(), so the case of the missing file has to stay last
  // in the table.
  EXPECT_EQ(Message(), " \xfe Drop file " + t.root + "/drop/DOOR.SYS not found.\r\n");
}

// -N gives the node a drop file does not, and stands for the guess a
// DORINFO file's name is; -L makes any session local and needs no file.
TEST_F(SessionAdapterTest, NodeAndLocalFromTheCommandLine) {
  // The name DORINFO1.DEF would suggest node 1, so the 7 below can come only from the option. It
  // also shows that a node of 7 does not keep DORINFO1.DEF from being found when there is no
  // DORINFO7.DEF.
  CopyFixture("enigma-0.5.0-beta/node3/DORINFO3.DEF", "DORINFO1.DEF");
  SessionAdapter.Options.Node = 7;
  ASSERT_EQ(Find(), true);
  EXPECT_EQ(Session.NodeNumber, 7);
  Reset();
  fs::remove(t.node + "/DORINFO1.DEF");
  CopyFixture("enigma-0.5.0-beta/node3/door32.sys", "door32.sys");
  ASSERT_EQ(Find(), true);
  EXPECT_EQ(Session.NodeNumber, 3) << "the drop file's own node";
  Reset();
  SessionAdapter.Options.Local = true;
  SessionAdapter.Options.DropFile = "door32.sys";
  ASSERT_EQ(Find(), true);
  // A local session has speed 0 whatever the file says, while the caller's name is still taken
  // from the file named.
  EXPECT_EQ(ExitInfo.BaudRate(), 0);
  EXPECT_EQ(ExitInfo.User().Name(), "J\x81rgen M\x81ller");
  Reset();
  SessionAdapter.Options.Local = true;  // no file named: none read, a door32.sys there or not
  SessionAdapter.Options.Node = 7;
  ASSERT_EQ(Find(), true);
  EXPECT_EQ(ExitInfo.BaudRate(), 0);
  EXPECT_EQ(ExitInfo.User().Name(), "Sysop");
  EXPECT_EQ(Session.NodeNumber, 7);
  EXPECT_EQ(Session.ComPort, 0);
}

// Find() answers false here, a Remote Access session, and the log path from the command line must
// still replace the DOLK.LOG that Reset() set.
TEST_F(SessionAdapterTest, TheCommandLinesLogGoesForEverySession) {
  SessionAdapter.Options.LogPath = t.root + "/door.log";
  WriteBytes(t.node + "/CONFIG.RA", std::string(6331, '\0'));
  WriteBytes(t.node + "/EXITINFO.BBS", std::string(2363, '\0'));
  EXPECT_EQ(Find(), false);
  EXPECT_EQ(LogFilePath(), t.root + "/door.log");
}

// How the caller is reached: a socket the drop file or -H names, a board
// to connect back to, else standard input and output.
TEST_F(SessionAdapterTest, TheCallersLink) {
  // A socket pair and a pipe give open descriptors of both sorts, so the tests can tell "is open"
  // from "is a socket".
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  // Builds the parsed session directly, without a file, as CallerLink looks at the comm type, the
  // handle and the board's name.
  auto door32 = [](int comm, int handle, const char* board) {
    DropSession s;
    s.kind = DropFileKind::kDoor32Sys;
    s.commType = comm;
    s.commHandle = handle;
    s.boardName = board;
    return s;
  };
  using host::LinkKind;
  // A descriptor of -1 and an empty connect text stand for options not given.
  auto options = [](int fd, std::string connect, bool utf8) {
    AdapterOptions o;
    o.SocketFd = fd;
    o.Connect = std::move(connect);
    o.Utf8 = utf8;
    return o;
  };
  struct Case {
    const char* name;
    DropSession session;
    AdapterOptions options;
    LinkKind kind;
    int fd;
    bool telnet, utf8;
  } cases[] = {
      {"Synchronet's socket door: raw", door32(2, sv[0], "Synchronet BBS for Linux  Version 3.22a"), {},
       LinkKind::kDescriptor, sv[0], false, false},
      {"another board's socket: telnet", door32(2, sv[0], "Other BBS"), {}, LinkKind::kDescriptor, sv[0], true, false},
      {"handle 0 (Mystic)", door32(2, 0, "Mystic 1.10 A38"), {}, LinkKind::kStdio, -1, false, false},
      {"handle -1 (ENiGMA)", door32(2, -1, "ENiGMA"), {}, LinkKind::kStdio, -1, false, false},
      {"comm type 0 (a stdio door)", door32(0, sv[0], "Synchronet"), {}, LinkKind::kStdio, -1, false, false},
      {"a handle that is no socket", door32(2, pipes[0], "Other BBS"), {}, LinkKind::kStdio, -1, false, false},
      {"-H whatever the file says", door32(2, -1, "Other BBS"), options(sv[1], "", false), LinkKind::kDescriptor, sv[1],
       true, false},
      {"-H on a pipe: no telnet", door32(2, -1, "Other BBS"), options(pipes[1], "", false), LinkKind::kDescriptor,
       pipes[1], false, false},
      {"--connect", door32(2, -1, "ENiGMA"), options(-1, "5000", false), LinkKind::kTcp, -1, false, false},
      {"--utf8", door32(2, -1, "ENiGMA"), options(-1, "", true), LinkKind::kStdio, -1, false, true},
  };
  // A descriptor from the command line goes before the drop file's handle, and a handle is used
  // only with comm type 2, above 0 and when it is a socket. What remains is standard input and
  // output. Telnet is spoken on a socket unless the board is Synchronet, and not on a pipe.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::LinkSetting l = CallerLink(&c.session, c.options);
    EXPECT_EQ(l.kind, c.kind);
    if (c.kind == LinkKind::kDescriptor) {
      EXPECT_EQ(l.fd, c.fd);
    }
    EXPECT_EQ(l.telnet, c.telnet);
    // Without the option the character set is left unsaid rather than set to code page 437.
    EXPECT_EQ(l.charset, c.utf8 ? host::WireCharset::kUtf8 : host::WireCharset::kUnsaid);
    if (c.kind == LinkKind::kTcp) {
      EXPECT_EQ(l.address + ":" + std::to_string(l.port), "127.0.0.1:5000");
    }
  }
  // The pipe's handle was passed over in favour of standard input and output without ending the
  // start-up, so the log is where a sysop learns why.
  EXPECT_NE(Log().find("DOOR32.SYS names handle " + std::to_string(pipes[0]) + ", which is no open socket"),
            std::string::npos)
      << Log();
  // Synchronet's environment says so where the drop file does not.
  setenv("SBBSCTRL", "/sbbs/ctrl", 1);
  AdapterOptions h;
  h.SocketFd = sv[0];
  // With no drop session there is no board name to go by, so the environment variable alone turns
  // telnet off for the same socket.
  EXPECT_FALSE(CallerLink(nullptr, h).telnet);
  unsetenv("SBBSCTRL");
  EXPECT_TRUE(CallerLink(nullptr, h).telnet);
  // The closed numbers are used again below. Nothing may open a descriptor in between, as the
  // system could hand out the same number and the check would find it open.
  for (int fd : {sv[0], sv[1], pipes[0], pipes[1]}) close(fd);
  // CallerLink is called here without Find(), which would otherwise have cleared the output.
  out.str("");
  EXPECT_HALT(CallerLink(nullptr, h), 0) << "a closed descriptor is refused";
  const std::string fd = std::to_string(sv[0]);
  EXPECT_EQ(Message(), " \xfe -H " + fd + ": descriptor " + fd + " is not open.\r\n");
}

// The session's link is what the serial driver opens for any port its
// variable does not set.
TEST_F(SessionAdapterTest, TheLinkBecomesTheDriversDefault) {
  CopyFixture("enigma-0.5.0-beta/node1/door32.sys", "door32.sys");
  SessionAdapter.Options.Connect = "[::1]:4000";
  ASSERT_EQ(Find(), true);
  // Port 0 is the one FOSSIL_COM1 sets; SetUp cleared that variable, so the answer is the default
  // that Find() left for the driver.
  std::optional<host::LinkSetting> l = host::PortSetting(0);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->kind, host::LinkKind::kTcp);
  // The brackets only part the address from the port: "[::1]:4000" gives "::1" and 4000.
  EXPECT_EQ(l->address, "::1");
  EXPECT_EQ(l->port, 4000);
}

// --utf8 holds for the connection a port's variable names as well (ENiGMA's
// caller on a descriptor the sysop names), unless the variable says a
// character set itself.
TEST_F(SessionAdapterTest, Utf8HoldsForTheConnectionThePortsVariableNames) {
  CopyFixture("enigma-0.5.0-beta/node1/door32.sys", "door32.sys");
  SessionAdapter.Options.Utf8 = true;
  // Find() has to come first, as it is what passes the character set on to the driver's settings.
  ASSERT_EQ(Find(), true);
  using host::WireCharset;
  struct Case {
    const char* value;
    bool telnet;
    WireCharset want;
  } cases[] = {
      {"fd:0", false, WireCharset::kUtf8},
      {"telnet:fd:0", true, WireCharset::kUtf8},
      {"utf8:fd:0", false, WireCharset::kUtf8},
      {"cp437:fd:0", false, WireCharset::kCp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The variable is read anew on each call of PortSetting, so one Find() serves all the cases.
    setenv("FOSSIL_COM1", c.value, 1);
    std::optional<host::LinkSetting> l = host::PortSetting(0);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->kind, host::LinkKind::kDescriptor);
    EXPECT_EQ(l->fd, 0);
    EXPECT_EQ(l->telnet, c.telnet);
    // Only the value that starts with cp437 departs from UTF-8: a character set in the variable
    // goes before the option, and the option fills in where the variable is silent.
    EXPECT_EQ(l->charset, c.want);
  }
  unsetenv("FOSSIL_COM1");
}

}  // namespace
