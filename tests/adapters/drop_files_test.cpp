// The drop files real boards wrote (the fixtures in tests/data), each read field by
// field against what its board put on every line; the quirks of each board;
// the dates and the DORINFO names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/door32_sys.h"
#include "adapters/door_sys.h"
#include "adapters/dorinfo.h"
#include "adapters/drop_file.h"
#include "kit/session/kit_reset.h"
#include "tests/support/board_fixture.h"
#include "tests/support/program_end.h"

namespace {

// Runs the drop file readers over the fixture files and over small inputs made up here. For the
// fixtures, Read chooses a parser by the file's name and fills a DropSession, which ExpectTable
// compares with the file's row in its board's table. The same tables serve the test that tells
// kinds by content. The remaining tests take the parts one at a time: the password line, line
// splitting, kinds by name, DORINFO node numbers, dates and times.
const std::string kDropFiles = fixture::BoardFixtures() + "/dropfiles/";

// The caller every Synchronet and Mystic fixture describes (user 2, "Blitz"),
// as CP437: J\x81rgen M\x81ller of M\x81nchen.
const char kJuergen[] = "J\x81rgen M\x81ller";
const char kMuenchen[] = "M\x81nchen, DE";
// ENiGMA's user 6 on node 1: \x8fsa \x8engstr\x94m of G\x94teborg.
const char kAsa[] = "\x8fsa \x8engstr\x94m";
const char kGoeteborg[] = "G\x94teborg, SE";
// The space after \xab ends the hex escape; a B directly behind it would be read as another digit.
const char kEnigmaBoard[] = "Another Fine ENiGMA\xab BBS";

// The rows are filled by position, so the order of the members must match them: a member added in
// the middle shifts the values behind it in every table. What a format does not carry is expected
// as an empty string or 0, apart from the -1 of the comm fields.
struct Expected {
  const char* file;  // under the fixtures' dropfiles/
  DropFileKind kind;
  std::string name, handle, location, voice, data;
  int security, minutes, node;
  // Wider than 16 bits because ENiGMA's door32.sys gives 115200, above 65535.
  std::uint32_t baud;
  // Both comm fields are -1 in the DOOR.SYS and DORINFO rows. A handle of -1 alone does not mean
  // that, as some DOOR32.SYS rows have it beside a real type; a type of -1 occurs only where the
  // format has none.
  int comPort, commType, commHandle;
  bool ansi;
  int rows, timesCalled, uploads, downloads, uploadsK, downloadsK, posts, user;
  // Dates are expected as MM-DD-YY, whatever form the board wrote them in.
  std::string birth, lastDate, lastTime, board, sysop, comment;
};

using K = DropFileKind;

// One table per board: every value as the fixtures' README gives it.
const std::vector<Expected> kSynchronet = {
    {"synchronet-3.22a/native-socket/DOOR32.SYS", K::kDoor32Sys, kJuergen, "Blitz", "", "", "",
     50, 60, 2, 38400, 1, 2, 9, true, 0, 0, 0, 0, 0, 0, 0, 2,
     "", "", "", "Synchronet BBS for Linux  Version 3.22a", "", ""},
    {"synchronet-3.22a/native-stdio/DOOR32.SYS", K::kDoor32Sys, kJuergen, "Blitz", "", "", "",
     50, 60, 2, 38400, 1, 0, -1, true, 0, 0, 0, 0, 0, 0, 0, 2,
     "", "", "", "Synchronet BBS for Linux  Version 3.22a", "", ""},
    // DOOR.SYS line 10 is the alias here; line 47 (posts today) is not read.
    {"synchronet-3.22a/native-socket/DOOR.SYS", K::kDoorSys, "Blitz", "Blitz", kMuenchen, "089-555-0199",
     "089-555-0199", 50, 60, 2, 38400, 1, -1, -1, true, 24, 412, 12, 97, 5120, 71680, 145, 2,
     "11-03-75", "12-20-26", "18:02", "", "Sysop", ""},
    {"synchronet-3.22a/dos/DOOR.SYS", K::kDoorSys, "Blitz", "Blitz", kMuenchen, "089-555-0199",
     "089-555-0199", 50, 60, 2, 38400, 1, -1, -1, true, 24, 412, 12, 97, 5120, 71680, 145, 2,
     "11-03-75", "12-20-26", "18:02", "", "Sysop", ""},
    // Twelve lines, ASCII upper-cased, the node from the name.
    {"synchronet-3.22a/native-socket/DORINFO1.DEF", K::kDorInfo, "BLITZ", "", "M\x81NCHEN, DE", "", "",
     50, 60, 1, 38400, 1, -1, -1, true, 0, 0, 0, 0, 0, 0, 0, 0,
     "", "", "", "MY BBS", "SYSOP", ""},
};

// The two directories expect the same values file for file. The DORINFO rows say node 1 where the
// others say 2, because the number comes from the name DORINFO1.DEF.
const std::vector<Expected> kMystic = {
    // Comm type 2 with handle 0: its standard input.
    {"mystic-1.10a38/linux/door32.sys", K::kDoor32Sys, kJuergen, "Blitz", "", "", "",
     50, 60, 2, 38400, 1, 2, 0, true, 0, 0, 0, 0, 0, 0, 0, 2,
     "", "", "", "Mystic 1.10 A38", "", ""},
    // Line 32 holds the Julian day number 2442720: 3 November 1975.
    {"mystic-1.10a38/linux/DOOR.SYS", K::kDoorSys, kJuergen, "Blitz", kMuenchen, "089-555-0199", "",
     50, 60, 2, 38400, 1, -1, -1, true, 24, 412, 12, 97, 5120, 71680, 145, 2,
     "11-03-75", "12-20-26", "18:02", "", "Sysop", ""},
    {"mystic-1.10a38/linux/DORINFO1.DEF", K::kDorInfo, "Blitz", "", kMuenchen, "", "",
     50, 60, 1, 38400, 1, -1, -1, true, 0, 0, 0, 0, 0, 0, 0, 0,
     "", "", "", "My Mystic BBS", "Sysop", ""},
    {"mystic-1.10a38/linux-DOS-switch/door32.sys", K::kDoor32Sys, kJuergen, "Blitz", "", "", "",
     50, 60, 2, 38400, 1, 2, 0, true, 0, 0, 0, 0, 0, 0, 0, 2,
     "", "", "", "Mystic 1.10 A38", "", ""},
    {"mystic-1.10a38/linux-DOS-switch/DOOR.SYS", K::kDoorSys, kJuergen, "Blitz", kMuenchen, "089-555-0199", "",
     50, 60, 2, 38400, 1, -1, -1, true, 24, 412, 12, 97, 5120, 71680, 145, 2,
     "11-03-75", "12-20-26", "18:02", "", "Sysop", ""},
    {"mystic-1.10a38/linux-DOS-switch/DORINFO1.DEF", K::kDorInfo, "Blitz", "", kMuenchen, "", "",
     50, 60, 1, 38400, 1, -1, -1, true, 0, 0, 0, 0, 0, 0, 0, 0,
     "", "", "", "My Mystic BBS", "Sysop", ""},
};

// One caller has different figures in different files: 546 minutes in door32.sys and DORINFO but
// 256 in DOOR.SYS, and 115200 baud in door32.sys but 57600 in the other two. Rows must not be
// evened out to match each other.
const std::vector<Expected> kEnigma = {
    // Comm type 2 with handle -1, 115200 baud, the board's name on line 4.
    {"enigma-0.5.0-beta/node1/door32.sys", K::kDoor32Sys, kAsa, "Valkyrie", "", "", "",
     100, 546, 1, 115200, 1, 2, -1, true, 0, 0, 0, 0, 0, 0, 0, 6,
     "", "", "", kEnigmaBoard, "", ""},
    {"enigma-0.5.0-beta/node1/DOOR.SYS", K::kDoorSys, kAsa, "Valkyrie", kGoeteborg, "123-456-7890",
     "123-456-7890", 100, 256, 1, 57600, 1, -1, -1, true, 25, 999, 0, 0, 1048576, 4194304, 0, 6,
     "09-09-99", "12-25-26", "01:30", "", "Darkstar", "None"},
    // The first word twice: no last name.
    {"enigma-0.5.0-beta/node1/DORINFO1.DEF", K::kDorInfo, "Valkyrie", "", kGoeteborg, "", "",
     100, 546, 1, 57600, 1, -1, -1, true, 0, 0, 0, 0, 0, 0, 0, 0,
     "", "", "", kEnigmaBoard, "Darkstar", ""},
    {"enigma-0.5.0-beta/node3/door32.sys", K::kDoor32Sys, kJuergen, "Blitz", "", "", "",
     30, 546, 3, 115200, 1, 2, -1, true, 0, 0, 0, 0, 0, 0, 0, 2,
     "", "", "", kEnigmaBoard, "", ""},
    {"enigma-0.5.0-beta/node3/DOOR.SYS", K::kDoorSys, kJuergen, "Blitz", kMuenchen, "123-456-7890",
     "123-456-7890", 30, 256, 3, 57600, 1, -1, -1, true, 25, 412, 0, 0, 5120, 71680, 0, 2,
     "11-03-75", "12-25-26", "06:02", "", "Darkstar", "None"},
    {"enigma-0.5.0-beta/node3/DORINFO3.DEF", K::kDorInfo, "Blitz", "", kMuenchen, "", "",
     30, 546, 3, 57600, 1, -1, -1, true, 0, 0, 0, 0, 0, 0, 0, 0,
     "", "", "", kEnigmaBoard, "Darkstar", ""},
};

// The file is read before its kind is looked at, and the kind comes from the name alone.
DropSession Read(const std::string& path) {
  DropFileText text = ReadDropFile(path);
  DropSession s;
  switch (DropFileKindFromName(path)) {
    case K::kDoor32Sys: ParseDoor32Sys(text, s); break;
    case K::kDoorSys: ParseDoorSys(text, s); break;
    case K::kDorInfo: ParseDorInfo(text, s); break;
    // ADD_FAILURE records the failure and goes on, where a fatal assertion would not compile in a
    // function that returns a value. The caller then gets a session no parser has touched.
    default: ADD_FAILURE() << "no reader for " << path;
  }
  return s;
}

void ExpectTable(const std::vector<Expected>& table) {
  for (const Expected& e : table) {
    SCOPED_TRACE(e.file);
    const std::string path = kDropFiles + e.file;
    // A missing fixture ends the whole table, since a fatal assertion returns from this function;
    // a refused file further down costs only its own row.
    ASSERT_TRUE(fixture::fs::exists(path)) << "the fixture is missing: " << path;
    DropSession s;
    // A parser may end the program on a file it refuses. Catching that here turns it into a test
    // failure, and the session is filled through the reference captured by the lambda.
    if (program_end::HaltCode([&] { s = Read(path); })) {
      ADD_FAILURE() << "the file was refused";
      continue;
    }
    EXPECT_EQ(s.kind, e.kind);
    // Read never sets the path itself, so this shows that it arrives in the session by way of the
    // text and the parser.
    EXPECT_EQ(s.path, path);
    EXPECT_EQ(s.name, e.name);
    EXPECT_EQ(s.handle, e.handle);
    EXPECT_EQ(s.location, e.location);
    EXPECT_EQ(s.voicePhone, e.voice);
    EXPECT_EQ(s.dataPhone, e.data);
    EXPECT_EQ(s.security, e.security);
    EXPECT_EQ(s.minutesLeft, e.minutes);
    EXPECT_EQ(s.node, e.node);
    EXPECT_EQ(s.baud, e.baud);
    EXPECT_EQ(s.comPort, e.comPort);
    EXPECT_EQ(s.commType, e.commType);
    EXPECT_EQ(s.commHandle, e.commHandle);
    EXPECT_EQ(s.ansi, e.ansi);
    // Avatar and RIP have no column in the table because none of the fixtures is expected to turn
    // them on.
    EXPECT_FALSE(s.avatar);
    EXPECT_FALSE(s.rip);
    EXPECT_EQ(s.screenRows, e.rows);
    EXPECT_EQ(s.timesCalled, e.timesCalled);
    EXPECT_EQ(s.uploads, e.uploads);
    EXPECT_EQ(s.downloads, e.downloads);
    EXPECT_EQ(s.uploadsK, e.uploadsK);
    EXPECT_EQ(s.downloadsK, e.downloadsK);
    EXPECT_EQ(s.msgsPosted, e.posts);
    EXPECT_EQ(s.userNumber, e.user);
    EXPECT_EQ(s.birthDate, e.birth);
    EXPECT_EQ(s.lastCallDate, e.lastDate);
    EXPECT_EQ(s.lastCallTime, e.lastTime);
    EXPECT_EQ(s.boardName, e.board);
    EXPECT_EQ(s.sysopName, e.sysop);
    EXPECT_EQ(s.comment, e.comment);
  }
}

class DropFilesTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, but globals outlive it, so the kit is
  // reset here.
  void SetUp() override { ResetKit(); }
};

TEST_F(DropFilesTest, SynchronetFixturesFieldByField) { ExpectTable(kSynchronet); }
TEST_F(DropFilesTest, MysticFixturesFieldByField) { ExpectTable(kMystic); }
TEST_F(DropFilesTest, EnigmaFixturesFieldByField) { ExpectTable(kEnigma); }

// DOOR.SYS line 14 is the caller's password in plain text: blanked as soon
// as the file is read, whatever else the file holds.
TEST_F(DropFilesTest, ThePasswordLineIsForgottenAtOnce) {
  for (const char* file : {"synchronet-3.22a/dos/DOOR.SYS", "mystic-1.10a38/linux/DOOR.SYS"}) {
    SCOPED_TRACE(file);
    DropFileText text = ReadDropFile(kDropFiles + file);
    // Lines are counted from 1 and the vector from 0, hence the minus one. This must hold before
    // the parse: without a password there to begin with, the checks after it would prove nothing.
    ASSERT_EQ(text.lines.at(kDoorSysPasswordLine - 1), "SECRET");
    DropSession s;
    ParseDoorSys(text, s);
    // The line is emptied, not removed, so the lines after it keep their numbers.
    EXPECT_EQ(text.lines.at(kDoorSysPasswordLine - 1), "");
    // Not in the file's bytes either, the one place the lines were ever in.
    EXPECT_EQ(std::string_view(text.bytes.data(), text.bytes.size()).find("SECRET"), std::string_view::npos);
  }
}

TEST_F(DropFilesTest, LinesEndInLfCrLfOrCrAndAtCtrlZ) {
  struct Case {
    const char* name;
    // The ^Z row breaks its literal after \x1a because the c that follows is itself a hex digit.
    // CR LF has to count as one line end: taken as two, "a\r\nb" would have an empty line in the
    // middle.
    std::string bytes;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"no line end at the end", "a\nb", {"a", "b"}},
      {"empty lines kept", "a\n\nb\n", {"a", "", "b"}},
      {"^Z ends the file", "a\r\nb\r\n\x1a" "c\r\n", {"a", "b"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitDropFileLines(c.bytes), c.lines);
  }
}

// Case does not matter, and only the last part of the path counts. DORINFO needs one or two
// characters from its numbering before .DEF: 1 and 1F pass, while none, 123 and a dash are
// unknown.
TEST_F(DropFilesTest, KindsFromNamesAndFromContent) {
  struct Case {
    const char* name;
    DropFileKind kind;
  } names[] = {
      {"/x/DOOR32.SYS", K::kDoor32Sys}, {"door32.sys", K::kDoor32Sys}, {"Door.Sys", K::kDoorSys},
      {"DORINFO1.DEF", K::kDorInfo},    {"dorinfoa.def", K::kDorInfo}, {"DORINFO1F.DEF", K::kDorInfo},
      {"EXITINFO.BBS", K::kExitInfo},   {"DORINFO.DEF", K::kUnknown},  {"DORINFO123.DEF", K::kUnknown},
      {"DOOR32.SYS.bak", K::kUnknown},  {"/x/y/", K::kUnknown},        {"DORINFO-.DEF", K::kUnknown},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DropFileKindFromName(c.name), c.kind);
  }
  // Pointers keep the three tables from being copied into the list.
  for (const auto* table : {&kSynchronet, &kMystic, &kEnigma}) {
    for (const Expected& e : *table) {
      SCOPED_TRACE(e.file);
      EXPECT_EQ(DropFileKindFromContent(ReadDropFile(kDropFiles + e.file)), e.kind);
    }
  }
  // Filled by hand, with no file behind it, to show that unfamiliar lines give kUnknown and not a
  // nearest match.
  DropFileText junk;
  junk.lines = {"hello", "world"};
  EXPECT_EQ(DropFileKindFromContent(junk), K::kUnknown);
}

// Two numberings share these names, and the case of a letter tells them apart. After DORINFO in
// capitals, a small a is 11 and z is 36, while a capital A is hexadecimal 10; in a name all in
// small letters, a is 10 again. A lone 0 is 10, and two characters are hexadecimal, so 10 means
// node 16.
TEST_F(DropFilesTest, DorInfoNodesFromTheFileNamesBoardsWrite) {
  struct Case {
    const char* name;
    // 0 stands for a name that gives no node, such as DORINFOG.DEF, whose G is no hexadecimal
    // digit.
    int node;
  } cases[] = {
      {"DORINFO1.DEF", 1},      {"/drop/node9/DORINFO9.DEF", 9}, {"DORINFO0.DEF", 10},  // ENiGMA: 10
      {"DORINFOa.DEF", 11},     {"DORINFOz.DEF", 36},                                  // ENiGMA: 11 on
      {"DORINFOA.DEF", 10},     {"dorinfoa.def", 10},            {"DORINFOF.DEF", 15},  // hexadecimal
      {"DORINFO10.DEF", 16},    {"DORINFOFF.DEF", 255},          {"dorinfo1f.def", 31},
      {"DORINFOG.DEF", 0},      {"DORINFO.DEF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DorInfoNode(c.name), c.node);
  }
  // Names made from a node must lead back to it. The values sit at the edges of the numberings: 9
  // to 11 where digits give way to letters, 15 and 16 where a second hexadecimal digit starts, 36
  // the last letter, and 255 the largest std::uint8_t.
  for (int node : {1, 9, 10, 11, 15, 16, 31, 36, 255}) {
    SCOPED_TRACE(node);
    EXPECT_EQ(DorInfoNode(DorInfoHexName(static_cast<std::uint8_t>(node))), node);
    const std::string letter = DorInfoLetterName(static_cast<std::uint8_t>(node));
    // Nine digits, then 0, then 26 letters make 36 names; beyond that the letter form gives an
    // empty string.
    if (node <= 36) EXPECT_EQ(DorInfoNode(letter), node) << letter;
    else EXPECT_EQ(letter, "");
  }
}

// Month and day need two digits and both separators must be the same, so 1/3/75 and 11/03-75 give
// an empty string. A four-digit year keeps its last two digits: 1999 becomes 99.
TEST_F(DropFilesTest, DatesTimesAndJulianDays) {
  struct Case {
    const char* text;
    const char* date;
  } dates[] = {
      {"11/03/75", "11-03-75"}, {"12-20-26", "12-20-26"}, {"01/01/1999", "01-01-99"},
      {"00/00/00", ""},         {"13/01/99", ""},         {"1/3/75", ""},
      {"11/03-75", ""},         {"", ""},                 {"2442720", ""},
  };
  for (const Case& c : dates) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DropFileDate(c.text), c.date);
  }
  struct Day {
    // Accepted days run from 2415021, 1 January 1900, to 2488069, 31 December 2099, and the day on
    // either side gives an empty string. Both 1900 and 2000 come out as 00, so the century is lost
    // in the text.
    std::int64_t jd;
    const char* date;
  } days[] = {
      {2451545, "01-01-00"}, {2442720, "11-03-75"}, {2415021, "01-01-00"},
      {2451604, "02-29-00"}, {2488069, "12-31-99"}, {2415020, ""}, {2488070, ""}, {0, ""},
  };
  for (const Day& d : days) {
    SCOPED_TRACE(d.jd);
    EXPECT_EQ(JulianDayDate(d.jd), d.date);
  }
  EXPECT_EQ(DropFileTime("18:02"), "18:02");
  // Hours end at 23, and as with dates a missing leading digit is refused, not filled in.
  EXPECT_EQ(DropFileTime("24:00"), "");
  EXPECT_EQ(DropFileTime("1:30"), "");
}

}  // namespace
