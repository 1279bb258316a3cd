// VOK_USER.CFG: its lines, its number reading and what missing lines give.
#include <climits>

#include "tests/door/door_fixture.h"
#include "tests/support/program_end.h"

namespace door_test {
namespace {

using ConfigTest = DoorTest;

// One file's bytes and the settings expected after reading them. The members after text follow the
// order of the file's six lines, which the positional initializers below rely on.
struct ConfigCase {
  const char* name;
  std::string text;
  std::string bbsPath;
  std::int32_t level;
  bool handles;
  // Narrower than the number on the line: 65551 is 65536 + 15, so 15 is expected.
  std::int16_t colour;
  std::string hidden;
  std::int16_t style;
};

// The cases share one fixture with no reset between them, so each ReadConfig must also clear what
// the last one set. "only the path" follows a case that left level 9, handles on, colour 4, "hid"
// and style 2, and still expects the defaults.
TEST_F(ConfigTest, LinesAndNumbers) {
  const ConfigCase cases[] = {
      {"all six lines", "C:\\RA\r\n250\r\nY\r\n11\r\n-private-\r\n2\r\n", "C:\\RA", 250, true, 11, "-private-", 2},
      {"lower-case y selects handles", "d\r\n1\r\ny\r\n3\r\nx\r\n1\r\n", "d", 1, true, 3, "x", 1},
      {"N selects names", "d\r\n1\r\nN\r\n3\r\nx\r\n1\r\n", "d", 1, false, 3, "x", 1},
      {"without its last line style is 0", "d\r\n5\r\nY\r\n3\r\nx\r\n", "d", 5, true, 3, "x", 0},
      {"blanks around numbers, rest of line ignored", "d\r\n \t 42 and more\r\nN\r\n  7 ;\r\nx\r\n-1 x\r\n", "d", 42, false, 7, "x", -1},
      {"hexadecimal and signs", "d\r\n$FF\r\nN\r\n+12\r\nx\r\n-$2\r\n", "d", 255, false, 12, "x", -2},
      {"a 16-bit field keeps 16 bits", "d\r\n1\r\nN\r\n65551\r\nx\r\n1\r\n", "d", 1, false, 15, "x", 1},
      {"level 0 is a level", "d\r\n0\r\nN\r\n7\r\nx\r\n0\r\n", "d", 0, false, 7, "x", 0},
      {"^Z ends the file", "d\r\n9\r\nN\r\n7\x1a" "99\r\nx\r\n1\r\n", "d", 9, false, 7, "", 0},
      {"lines ended by LF alone", "d\n9\nY\n4\nhid\n2\n", "d", 9, true, 4, "hid", 2},
      // A missing level line hides the private fields from every caller.
      {"only the path", "C:\\RA\r\n", "C:\\RA", kNoPrivateLevel, false, 0, "", 0},
      {"blank lines where the level is", "C:\\RA\r\n\r\n  \r\n", "C:\\RA", kNoPrivateLevel, false, 0, "", 0},
      {"empty file", "", "", kNoPrivateLevel, false, 0, "", 0},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening the stream for output truncates the file, so nothing of a longer previous case
    // remains.
    WriteFile("VOK_USER.CFG", c.text);
    ReadConfig();
    EXPECT_EQ(DoorConfig.BbsPath.str(), c.bbsPath);
    EXPECT_EQ(DoorConfig.PrivateLevel, c.level);
    EXPECT_EQ(ShowHandles(), c.handles);
    EXPECT_EQ(DoorConfig.ListColour, c.colour);
    EXPECT_EQ(DoorConfig.HiddenText.str(), c.hidden);
    EXPECT_EQ(DoorConfig.ListStyle, c.style);
  }
}

// Lines of any length: each string line keeps its first 255 characters and
// the lines after a long one are read all the same.
TEST_F(ConfigTest, LongLinesCutAndTheLinesAfterThemRead) {
  const std::string big(100000, 'x');
  // Serves two ends: as leading zeros it must not change a value, while after a 1 it makes a
  // number of 100001 digits.
  const std::string zeros(100000, '0');
  // Only strings are cut at 255. The 5 behind 100000 blanks and the 42 behind 100000 zeros must
  // still be found, so a number line can't be shortened before it is parsed.
  const ConfigCase cases[] = {
      {"a long path", big + "\r\n5\r\nY\r\n3\r\nhid\r\n2\r\n", std::string(255, 'x'), 5, true, 3, "hid", 2},
      {"a long hidden text", "d\r\n5\r\nY\r\n3\r\n" + big + "\r\n2\r\n", "d", 5, true, 3, std::string(255, 'x'), 2},
      {"blanks before a number", "d\r\n" + std::string(100000, ' ') + "5\r\nN\r\n3\r\nh\r\n1\r\n", "d", 5, false, 3, "h", 1},
      {"leading zeros", "d\r\n" + zeros + "42\r\nN\r\n-" + zeros + "\r\nh\r\n" + zeros + "\r\n", "d", 42, false, 0, "h", 0},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("VOK_USER.CFG", c.text);
    ReadConfig();
    EXPECT_EQ(DoorConfig.BbsPath.str(), c.bbsPath);
    EXPECT_EQ(DoorConfig.PrivateLevel, c.level);
    EXPECT_EQ(ShowHandles(), c.handles);
    EXPECT_EQ(DoorConfig.ListColour, c.colour);
    EXPECT_EQ(DoorConfig.HiddenText.str(), c.hidden);
    EXPECT_EQ(DoorConfig.ListStyle, c.style);
  }
  // A long number is no number, whatever its digits.
  WriteFile("VOK_USER.CFG", "d\r\n1" + zeros + "\r\n");
  // The leading 1 makes the zeros count, unlike in the "leading zeros" case.
  EXPECT_THROW(ReadConfig(), RunTimeErrorExit);
}

// A number line that holds no number: run-time error 106, after a line that
// names the file, the line and what the line holds.
TEST_F(ConfigTest, NotANumberIsRunTimeError106WithWhatToChange) {
  struct Case { const char* text; const char* said; } cases[] = {
      {"d\r\nabc\r\nN\r\n", "VOK_USER.CFG, line 2: \"abc\" is no number. Line 2 holds the security level"},
      {"d\r\n1\r\nN\r\n7x\r\n", "VOK_USER.CFG, line 4: \"7x\" is no number. Line 4 holds the colour of the list rows"},
      {"d\n1\nN\n7\nx\nfast\n", "VOK_USER.CFG, line 6: \"fast\" is no number. Line 6 holds the list style"},
      {"d\r\n99999999999\r\n", "line 2: \"99999999999\" is no number."},
      {"d\r\n\r\n\r\n$\r\n", "line 4: \"$\" is no number."},  // blank lines before it are skipped
      {"d\r\n`F14:x\r\n", "line 2: \"'F14:x\" is no number."},  // shown as text, not as a colour code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile("VOK_USER.CFG", c.text);
    std::filesystem::remove(dir + "/ra.log");
    EXPECT_RUN_ERROR(ReadConfig(), 106);
    const std::string log = ReadFile("ra.log");
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    EXPECT_NE(log.find("VOK_USER.CFG."), std::string::npos) << "the file to change: " << log;
  }
}

// The optional seventh line names the kind of user base; a six-line file
// leaves it empty, and nothing after it is read.
TEST_F(ConfigTest, TheSeventhLineNamesTheUserBase) {
  // The ^Z case comes after one that set " enigma ", so its empty result also shows that the old
  // value is dropped.
  const struct {
    const char* name;
    std::string text;
    std::string userBase;
  } cases[] = {
      {"six lines", "d\r\n5\r\nY\r\n3\r\nx\r\n2\r\n", ""},
      {"seven lines", "/sbbs/data\r\n5\r\nY\r\n3\r\nx\r\n2\r\nSYNCHRONET\r\n", "SYNCHRONET"},
      {"kept as written", "d\n5\nY\n3\nx\n2\n enigma \nmore\n", " enigma "},
      {"^Z before it", "d\r\n5\r\nY\r\n3\r\nx\r\n2\r\n\x1aTABLE\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("VOK_USER.CFG", c.text);
    ReadConfig();
    EXPECT_EQ(DoorConfig.UserBase.str(), c.userBase);
    EXPECT_EQ(DoorConfig.ListStyle, 2);
  }
}

TEST_F(ConfigTest, FileExistsNeedsOnlyReadAccess) {
  WriteFile("USERS.BBS", "");
  // With write permission gone, an open for reading and writing would be refused, unless the tests
  // run as root.
  std::filesystem::permissions(dir + "/USERS.BBS", std::filesystem::perms::owner_read);
  EXPECT_TRUE(FileExists(dir + "/USERS.BBS"));
  EXPECT_FALSE(FileExists(dir + "/NOPE.BBS"));
  // The door adds its own backslash to the configured directory.
  DoorConfig.BbsPath = dir.c_str();
  // The path is set directly, without ReadConfig, and the file is still read-only and empty, so
  // opening must succeed and count no records.
  OpenUserFile();
  EXPECT_EQ(UserList.RecordCount, 0);
}

}  // namespace
}  // namespace door_test
