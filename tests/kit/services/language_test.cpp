// Language texts: the choice of language with its fallbacks, and the texts of
// a compiled language file read from real files in a temporary directory.
#include "kit/services/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/services/ra_config.h"
#include "kit/session/drop_files.h"
#include "kit/core/kit_dirs.h"
#include "tests/support/board_fixture.h"
#include "tests/support/fakes.h"
#include "tests/support/program_end.h"
#include "tools/lib/language_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using fixture::LanguageText;

// Checks how a language is chosen and how its numbered texts are read. A test writes compiled
// language files and a LANGUAGE.RA into a temporary board directory, sets the caller's language
// number, calls LoadLanguage or FindLanguage, and then reads texts through LangText. Language,
// ExitInfo, RaConfig, ConfigRa and KitDirs are globals, so SetUp puts them in a known state before
// the directories are filled in. Messages to the caller are caught from std::cout, and waits are
// measured on a fake clock.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLanguage();
    ExitInfo = ExitInfoImage{};
    ConfigRa = ConfigRaImage{};
    RaConfig = RaConfigState{};
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char tmpl[] = "/tmp/langtest.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    RaConfig.BbsDir = dir + "/";
    ResetKitDirs();
    fs::create_directory(dir + "/start");
    // Kept apart from the board directory, so that a test can tell which of the two a LANGUAGE.RA
    // was read from.
    KitDirs.StartDir = dir + "/start/";
    ConfigRa.SetLogFileName(dir + "/RA.LOG");
    saved = std::cout.rdbuf(out.rdbuf());
  }
  void TearDown() override {
    // The old buffer goes back before the fixture's members are destroyed; otherwise std::cout
    // would keep pointing at the buffer inside out.
    std::cout.rdbuf(saved);
    ResetLanguage();
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Returns void because gtest's ASSERT macros need it. A failure is recorded and ends this
  // helper, not the test that called it.
  void Write(const std::string& name, std::string_view bytes) {
    ASSERT_TRUE(fixture::WriteHostFile(Path(name), bytes));
  }
  // LANGUAGE.RA with one record per (name, file) pair; files are in dir.
  void WriteLanguageRa(const std::vector<std::pair<std::string, std::string>>& langs) {
    std::string bytes;
    // An empty file name stays empty in the record, since Path("") would give the name of the
    // directory itself.
    for (const auto& [name, file] : langs)
      bytes += fixture::LanguageRecordBytes(name, file.empty() ? "" : Path(file), dir + "/TXT");
    Write("LANGUAGE.RA", bytes);
  }
  // Opens a compiled language file as the language in use.
  void UseLanguageFile(std::string_view bytes) {
    // The file is reached the way a caller's language is: record 1 of LANGUAGE.RA names it, and
    // the caller's number selects that record.
    Write("TEST.RAL", bytes);
    WriteLanguageRa({{"Test", "TEST.RAL"}});
    ExitInfo.User().SetLanguageNumber(1);
    LoadLanguage();
  }
  std::string Log() const {
    std::ifstream in(Path("RA.LOG"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir;
  std::ostringstream out;
  std::streambuf* saved = nullptr;
  // The one-second waits of the fallbacks are counted in this clock's ticks.
  fakes::FakeClock clock;
  host::ScopedHost<host::Clock> clockGuard{clock};
};

TEST_F(LanguageTest, LoadLanguageFallsBackToLanguageOneThenTheDefaultFile) {
  const std::string kTryOne = "Unable to use requested .RAL file. Trying language 1.\r\n";
  const std::string kTryDefault = "Unable to use language 1. Trying DEFAULT.RAL\r\n";
  const std::string kWarning = "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
  // The two files differ in their highest text number, so TextCount tells which was opened: 1 for
  // a language's own file, 3 for the default file.
  const std::string one = fixture::CompileLanguage({{1, 0, "A"}});
  const std::string three = fixture::CompileLanguage({{3, 0, "C"}});
  struct Case {
    const char* name;
    bool languageRa;      // LANGUAGE.RA exists with English (file EN.RAL) and Deutsch (DE.RAL)
    bool en, de, dflt;    // which language files exist (DEFAULT.RAL holds 3 texts)
    std::uint8_t asked;   // the caller's language number
    std::uint8_t number;  // his number afterwards
    const char* language;
    std::uint16_t textCount;
    std::string output;
    bool warned;          // the warning went to the log
  } cases[] = {
      {"language 0 becomes 1", true, true, true, true, 0, 1, "English", 1, "", false},
      {"the caller's own language", true, true, true, true, 2, 2, "Deutsch", 1, "", false},
      // Language 1 stands in; the caller keeps his own number.
      {"no such record", true, true, true, true, 3, 3, "English", 1, kTryOne, false},
      {"its file is missing", true, true, false, true, 2, 2, "English", 1, kTryOne, false},
      {"default file", true, false, false, true, 2, 0, "Default", 3, kTryOne + kTryDefault, false},
      {"no LANGUAGE.RA", false, true, true, true, 1, 0, "Default", 3, kTryOne + kTryDefault, false},
      {"nothing at all", false, false, false, false, 1, 0, "Default", 0,
       kTryOne + kTryDefault + kWarning + "\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLanguage();
    // Files left by the case before would let a fallback succeed that should fail. This also
    // removes the start directory, which is therefore made again.
    fs::remove_all(dir);
    fs::create_directory(dir);
    fs::create_directory(dir + "/start");
    out.str("");
    if (c.languageRa) WriteLanguageRa({{"English", "EN.RAL"}, {"Deutsch", "DE.RAL"}});
    if (c.en) Write("EN.RAL", one);
    if (c.de) Write("DE.RAL", one);
    if (c.dflt) Write("DEFAULT.RAL", three);
    // The setting is trimmed of blanks before it is used.
    Language.DefaultRalName = "  " + Path("DEFAULT.RAL") + " ";
    ExitInfo.User().SetLanguageNumber(c.asked);
    std::uint32_t before = clock.ticks;

    // Falling back to language 1 or to the default file still counts as success; the result is
    // false just where no file could be opened.
    EXPECT_EQ(LoadLanguage(), !c.warned);

    EXPECT_EQ(ExitInfo.User().LanguageNumber(), c.number);
    EXPECT_EQ(CurrentLanguageName(), c.language);
    EXPECT_EQ(Language.TextCount, c.textCount);
    std::string expected = c.output;
    // The table writes the plain name DEFAULT.RAL, while the message shows the setting, which here
    // holds a full path. The 11 characters of the plain name are replaced by the setting as it
    // stands after the call.
    std::size_t at = expected.find("DEFAULT.RAL");
    if (at != std::string::npos) expected.replace(at, 11, std::string(Language.DefaultRalName.view()));
    EXPECT_EQ(out.str(), expected);
    // The first fallback and the warning each wait a second (18 or 19 ticks).
    unsigned waits = (c.output.find("Trying language") != std::string::npos) + c.warned;
    // With nothing to open, both waits happen and 36 to 38 ticks pass; with the default file found
    // there is one wait, 18 or 19 ticks; without a fallback the clock must not move.
    EXPECT_GE(clock.ticks - before, waits * 18);
    EXPECT_LE(clock.ticks - before, waits * 19);
    // Without a file the built-in texts still answer.
    if (c.textCount == 0) {
      EXPECT_EQ(LangText(1), "Y Yes");
    }
  }
}

TEST_F(LanguageTest, LanguageRaIsLookedForInTheStartDirectoryFirst) {
  Write("EN.RAL", fixture::CompileLanguage({{1, 0, "A"}}));
  WriteLanguageRa({{"Board", "EN.RAL"}, {"Board 2", "EN.RAL"}});
  // The name is in lower case here and in upper case in the board directory; the lookup finds
  // both.
  Write("start/language.ra", fixture::LanguageRecordBytes("Start", Path("EN.RAL")));
  EXPECT_TRUE(FindLanguage(1));
  EXPECT_EQ(Language.CurrentLanguage.Name(), "Start");
  // The start directory's file has one record only; the board's is not tried.
  EXPECT_FALSE(FindLanguage(2));
  fs::remove(Path("start/language.ra"));
  // With the start directory's file gone, the same number is now found in the board's.
  EXPECT_TRUE(FindLanguage(2));
  EXPECT_EQ(Language.CurrentLanguage.Name(), "Board 2");
}

TEST_F(LanguageTest, FindLanguageLooksInTheBoardDirectoryAndChecksTheFile) {
  Write("EN.RAL", fixture::CompileLanguage({{1, 0, "A"}}));
  WriteLanguageRa({{"English", "EN.RAL"}, {"Nowhere", "MISSING.RAL"}, {"Empty", ""}});
  EXPECT_TRUE(FindLanguage(1));
  EXPECT_EQ(Language.CurrentLanguage.Name(), "English");
  EXPECT_EQ(Language.CurrentLanguage.TextDir(), dir + "/TXT");
  // Record 2 names a file that does not exist, record 3 names none, and record 4 lies past the
  // end. Number 0 is not found either; the step from 0 to 1 belongs to LoadLanguage.
  EXPECT_FALSE(FindLanguage(2));
  EXPECT_FALSE(FindLanguage(3));
  EXPECT_FALSE(FindLanguage(4));
  EXPECT_FALSE(FindLanguage(0));
  EXPECT_EQ(Language.TextCount, 0) << "FindLanguage leaves the file closed";
}

TEST_F(LanguageTest, TextsCarryTheirColourCodeInFrontOrAfterTheFirstWord) {
  const std::string longText(254, 'x');
  UseLanguageFile(fixture::CompileLanguage({
      {1, 0, "Ja Yes"},
      {2, 0, ""},                    // empty: the default
      {3, 14, "WARNING -- Time"},    // colour in front
      {4, 14, "Press any key\xff"s},  // byte 255: colour after the first word
      {5, 3, "Hello\xff"s},           // byte 255 but no space: in front
      {6, 0, "Yes\0\0\xff\0"s},       // trailing 0 and 255 dropped
      {7, 2, "A\xff" "B C"s},         // an embedded 255 stays
      {8, 0, longText},
      {117, 0, "ON "},               // the trailing space stays
      {118, 12, "OFF\0"s},
      {120, 0, "the last text runs to the end of the file"},
  }));
  // The count is the highest text number, not the number of texts given: eleven are compiled here,
  // and the gaps between them still count.
  ASSERT_EQ(Language.TextCount, 120);
  // A text comes from the file if it has one there, else from the defaults, else it is empty. So
  // 2, empty in the file, gives "N No", and 40, missing from it, gives "minutes"; 9 and 121 have
  // neither. Numbers past the file's count, such as 251 and 653, reach the defaults too. In text 7
  // the last byte 255 is the marker and is removed, so the colour code goes in after the first
  // space.
  struct Case {
    std::uint16_t n;
    std::string text;
  } cases[] = {
      {0, ""},
      {1, "Ja Yes"},
      {2, "N No"},
      {3, "`A14:WARNING -- Time"},
      {4, "Press `A14:any key"},
      {5, "`A3:Hello"},
      {6, "Yes"},
      {7, "A\xff" "B `A2:C"s},
      {8, longText},
      {9, ""},  // absent from the file and from the defaults
      {40, "minutes"},
      {117, "ON "},
      {118, "`A12:OFF"},
      {120, "the last text runs to the end of the file"},
      {121, ""},
      {251, "Sunday"},
      {653, "Female"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(LangText(c.n), c.text);
  }
}

TEST_F(LanguageTest, DefaultsWithoutALanguageFile) {
  // The fixture opens no file, so the texts below are the built-in ones.
  EXPECT_EQ(Language.TextCount, 0);
  EXPECT_EQ(LangText(68), "YN= Continue? [Yes/no/=]");
  EXPECT_EQ(LangText(117), "ON ");
  EXPECT_EQ(LangText(169), "Name                         Line   BaudRate   Status     Location");
  EXPECT_EQ(LangText(283), "Begin your message now. Words are wrapped automaticaly.");
  EXPECT_EQ(LangText(274), "Delete ending   at line #");
  // Text 3 has no default, and 65535, the largest number the parameter's 16 bits can hold, must
  // give an empty text as well.
  EXPECT_EQ(LangText(3), "");
  EXPECT_EQ(LangText(65535), "");
  EXPECT_EQ(CurrentLanguageName(), "Default");
}

TEST_F(LanguageTest, OffsetsOutsideTheFileReadAsEmpty) {
  // Texts 1 and 2 well formed, then the table points text 3 past the end.
  std::string bytes = fixture::CompileLanguage({{1, 0, "one"}, {2, 0, "two"}, {3, 0, "three"}});
  std::string past = bytes;
  // Starts are stored in base 255, low byte first: 5000 is 19 * 255 + 155, so the bytes are 155
  // and 19.
  std::uint16_t far = fixture::EncodeTextStart(5000);
  // The file opens with a two-byte count, followed by a two-byte start for each text, so the start
  // of text n is at offset 2n: 6 and 7 for text 3.
  past[6] = static_cast<char>(far & 0xFF);
  past[7] = static_cast<char>(far >> 8);
  UseLanguageFile(past);
  EXPECT_EQ(LangText(1), "one");
  // Text 2 has the default "N No", so an empty result also shows that a bad offset does not lead
  // to the defaults.
  EXPECT_EQ(LangText(2), "") << "its end lies past the end of the file";
  EXPECT_EQ(LangText(3), "") << "starts past the end";
  ResetLanguage();

  // A count far above what the file holds: the table itself is cut off.
  std::string cut = bytes;
  // Bytes 0 and 1 are the count, low byte first, which makes it 0x7FFF. The starts of texts 1 and
  // 2 are still in place, so text 1 can be read.
  cut[0] = static_cast<char>(0xFF);
  cut[1] = static_cast<char>(0x7F);
  UseLanguageFile(cut);
  EXPECT_EQ(Language.TextCount, 0x7FFF);
  EXPECT_EQ(LangText(1), "one");
  EXPECT_EQ(LangText(1000), "") << "not the default: the read failed";
  // The start of text 40 would be at offset 80, past the end of this small file. Its default
  // "minutes" is not used.
  EXPECT_EQ(LangText(40), "");
  EXPECT_EQ(LangText(0x7FFF), "");
  ResetLanguage();

  // A file cut inside its last text.
  UseLanguageFile(bytes.substr(0, bytes.size() - 2) + "\0"s);
  EXPECT_EQ(LangText(3), "thr");
}

TEST_F(LanguageTest, CloseLanguageFallsBackToTheDefaults) {
  UseLanguageFile(fixture::CompileLanguage({{1, 0, "J Ja"}}));
  EXPECT_EQ(LangText(1), "J Ja");
  CloseLanguage();
  EXPECT_EQ(Language.TextCount, 0);
  EXPECT_EQ(LangText(1), "Y Yes");
  CloseLanguage();  // a second close does nothing
}

TEST_F(LanguageTest, AnUnreadableChosenFileIsARunTimeError) {
  // One byte is less than the two-byte count. The file exists, so it is chosen, and the failed
  // read then ends the program instead of trying language 1.
  Write("ONE.RAL", "\x05");
  WriteLanguageRa({{"Short", "ONE.RAL"}});
  ExitInfo.User().SetLanguageNumber(1);
  ASSERT_RUN_ERROR(LoadLanguage(), 100);
}

TEST_F(LanguageTest, TheFixtureToolWritesLanguagesFromADescription) {
  fixture::TempBoard t;
  ASSERT_EQ(t.Make("language.1.name=English\n"
                   "language.1.file=ENGLISH.RAL\n"
                   "language.3.name=Deutsch\n"
                   "language.3.file=DEUTSCH.RAL\n"
                   "language.3.textdir=/screens/de\n"
                   "text.65=14:WARNING -- Zeit:\n"
                   "text.117=AN\\x20\n"),
            0);
  // The tool builds its own board directory, so the lookup is turned from the fixture's directory
  // to that one.
  RaConfig.BbsDir = t.board + "/";
  ExitInfo.User().SetLanguageNumber(3);
  LoadLanguage();
  // No output means that no fallback took place.
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(CurrentLanguageName(), "Deutsch");
  EXPECT_EQ(Language.CurrentLanguage.TextDir(), "/screens/de");
  // Text 117 is the highest number described.
  EXPECT_EQ(Language.TextCount, 117);
  EXPECT_EQ(LangText(65), "`A14:WARNING -- Zeit:");
  EXPECT_EQ(LangText(117), "AN ");
  // Text 118 is not in the description and comes from the defaults.
  EXPECT_EQ(LangText(118), "OFF");
  EXPECT_FALSE(FindLanguage(2)) << "the record between is empty";
}

TEST(LanguageFixtureTest, DescriptionsGiveColourAndBytes) {
  struct Case {
    // A number before the first colon is the colour and is cut off. "Time: 10:00" has no number
    // there, so it stays whole with colour 0, and "0:" leaves an empty text. A \xff written out in
    // the description becomes the single byte 255.
    const char* value;
    std::uint8_t colour;
    std::string text;
  } cases[] = {
      {"14:WARNING -- Time remaining:", 14, "WARNING -- Time remaining:"},
      {"plain text", 0, "plain text"},
      {"Time: 10:00", 0, "Time: 10:00"},
      {"3:Press\\xff any key", 3, "Press\xff any key"s},
      {"0:", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    LanguageText t = fixture::ParseLanguageText(7, c.value);
    EXPECT_EQ(t.number, 7);
    EXPECT_EQ(t.colour, c.colour);
    EXPECT_EQ(t.text, c.text);
  }
  // Starts in base 255: 300 is stored as 1 * 256 + 45.
  EXPECT_EQ(fixture::EncodeTextStart(300), 0x012D);
  // 254 is the largest low digit in base 255, so 255 carries into the high byte and gives 0x0100.
  // A low byte of 255 therefore does not occur.
  EXPECT_EQ(fixture::EncodeTextStart(254), 0x00FE);
  EXPECT_EQ(fixture::EncodeTextStart(255), 0x0100);
}

}  // namespace
