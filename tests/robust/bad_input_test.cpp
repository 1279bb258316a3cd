// Every input file the kit and the door read, missing, empty, cut short at
// the offsets that matter, oversized and full of random bytes: each gives
// its message or its default, never a crash, and EXITINFO.BBS goes back with
// nothing lost.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "door/browse.h"
#include "door/credits.h"
#include "door/config.h"
#include "door/search.h"
#include "door/user_file.h"
#include "kit/services/display_file.h"
#include "kit/services/language.h"
#include "kit/services/node_files.h"
#include "kit/services/ra_config.h"
#include "kit/session/drop_files.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "kit/term/text_device.h"
#include "tests/door/door_program_fixture.h"
#include "tests/door/door_fixture.h"
#include "tests/kit/session/start_fixture.h"
#include "door/door_reset.h"
#include "tests/support/board_fixture.h"
#include "tests/support/fakes.h"
#include "tests/support/program_end.h"
#include "tools/lib/language_writer.h"

namespace {

// Random bytes from a fixed seed: the same file on every run.
std::string RandomBytes(std::size_t n, unsigned seed) {
  // The C++ standard fixes the output sequence of mt19937 for a given seed, so a failing form can
  // be rebuilt anywhere from its length and seed. The low eight bits of each draw are kept, so
  // zero bytes, line ends and 0x1A can all turn up.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// One form of a file: its bytes, or nothing for a missing file.
struct Form {
  const char* what;
  // nullopt and an empty string are different forms: the first means that no file may exist, the
  // second a file of zero bytes. The tests branch on this to expect a message in one case and a
  // default in the other.
  std::optional<std::string> bytes;
};

// The sound file, and the bad forms made from it.
std::vector<Form> BadForms(const std::string& good, std::vector<std::size_t> cuts, unsigned seed) {
  std::vector<Form> forms = {{"missing", std::nullopt}, {"empty", std::string()}};
  // substr from 0 accepts a length past the end and then returns the whole string, so a cut beyond
  // good.size() would pass off the sound file as a truncated one. Keep each cut below the size of
  // the file.
  for (std::size_t c : cuts) forms.push_back({"truncated", good.substr(0, c)});
  // The sound bytes stay in front, so a reader must still find its values there and cope with the
  // tail. The total is twice the sound size plus 4096.
  forms.push_back({"oversized", good + RandomBytes(good.size() + 4096, seed)});
  // The length is right and only the content is wrong, which gets past a check that looks at size
  // alone.
  forms.push_back({"random", RandomBytes(good.size(), seed + 1)});
  // 70000 is more than 65535, so a size or offset kept in 16 bits would wrap on this form.
  forms.push_back({"random long", RandomBytes(70000, seed + 2)});
  return forms;
}

// Gives each test its own temporary board directory, with the kit's global state reset and pointed
// at it and std::cout caught in a string. A test puts one form of a file there with Put, runs the
// reader through Outcome to learn how it ended, and takes the message from Output.
class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kit's settings are globals that outlive a test, so they are reset first and filled in
    // after; the other way round the resets would undo the paths set below.
    ResetKitDirs();
    ResetRaConfig();
    ResetDropFiles();
    ResetSessionState();
    ResetRemoteTerminal();
    ResetLanguage();
    // A value inherited from the shell that runs the tests must not reach the code under test.
    unsetenv("RA");
    dir = board.root + "/";
    KitDirs.StartDir = dir.c_str();
    KitDirs.ProgramDir = dir.c_str();
    KitDirs.ExitInfoPath = (dir + "EXITINFO.BBS").c_str();
    RaConfig.BbsDir = dir.c_str();
    ConfigRa.SetLogFileName(dir + "RA.LOG");
    saved = std::cout.rdbuf(out.rdbuf());
  }
  void TearDown() override {
    // The buffer in out dies with the test object, so std::cout has to get its own back before
    // that, or later output would go to a destroyed buffer.
    std::cout.rdbuf(saved);
    ResetLanguage();
  }
  void Put(const std::string& name, const std::optional<std::string>& bytes) {
    // Removing first is what makes the missing form work, and it keeps anything of the previous
    // form from staying behind. Removing a file that is not there is no error.
    std::filesystem::remove(dir + name);
    if (bytes) fixture::WriteBytes(dir + name, *bytes);
  }
  // Takes the text caught since the last call and empties the buffer, so each form is judged by
  // its own output. A loop that skipped this call would carry one form's message over into the
  // next.
  std::string Output() {
    std::string s = out.str();
    out.str("");
    return s;
  }
  // Runs f; "halt N", "runerror N" or "" when it returned.
  template <class F>
  static std::string Outcome(F&& f) {
    // Of reports a halt or a run-time error as a value, so the test goes on after code that would
    // end the program. "halt 0" is therefore distinct from "", which means that f came back to its
    // caller.
    const program_end::Ending end = program_end::Of(f);
    switch (end.kind) {
      case program_end::Ending::kHalt: return "halt " + std::to_string(end.code);
      case program_end::Ending::kRunError: return "runerror " + std::to_string(end.code);
      case program_end::Ending::kReturned: break;
    }
    return "";
  }

  fixture::TempBoard board;
  std::string dir;
  std::ostringstream out;
  std::streambuf* saved = nullptr;
  fakes::FakeClock clock;
  // Refers to clock and so must be declared after it: members are destroyed in reverse order, and
  // the guard has to go while the clock still exists.
  host::ScopedHost<host::Clock> clockGuard{clock};
};

TEST_F(BadInputTest, ExitInfoReadsAnyFileAndWritesItBackWithNothingLost) {
  ExitInfoImage good;
  good.SetTimeLimit(60);
  good.User().SetName("John Doe");
  const std::string goodBytes(reinterpret_cast<const char*>(good.bytes.data()), good.bytes.size());
  // Cuts: inside the first field, inside the time limit, before the caller's
  // record, one byte short.
  for (const Form& form : BadForms(goodBytes, {1, 1294, ExitInfoImage::kUserOffset, ExitInfoImage::kSize - 1}, 11)) {
    SCOPED_TRACE(form.what);
    ResetDropFiles();
    Put("EXITINFO.BBS", form.bytes);
    const std::string read = Outcome([] { ReadExitInfo(); });
    if (!form.bytes) {
      EXPECT_EQ(read, "halt 0");
      // The line, then what was looked for, broken at spaces to fit the screen.
      std::string shown = Output();
      // Where the line breaks fall depends on the length of the temporary path, so each CR LF is
      // turned into one space before comparing. The last one is the space that ends the expected
      // text.
      for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, " ");
      EXPECT_EQ(shown, "\xfe Error opening EXITINFO.BBS! (READ)    " + dir +
                           "EXITINFO.BBS: file not found. The board writes it before it starts the door. ");
      continue;
    }
    EXPECT_EQ(read, "");
    EXPECT_GE(ExitInfo.TimeLimit(), 1);  // no time at all reads as one minute
    EXPECT_EQ(Outcome([] { WriteExitInfo(); }), "");
    const std::string in = *form.bytes, back = fixture::ReadBytes(dir + "EXITINFO.BBS");
    // A short file is filled up to the full record and a longer one keeps its length: the one-byte
    // form comes back with kSize bytes, the oversized form with as many as it had.
    ASSERT_EQ(back.size(), std::max(in.size(), ExitInfoImage::kSize));
    // Every byte the kit did not change is the file's own; a longer file keeps its tail.
    for (std::size_t i = 0; i < back.size(); ++i) {
      // The only bytes a write may change: the time limit word at 1293 and 1294, and the six bytes
      // of the write time from 1307 to 1312. The cut at 1294 falls between the two bytes of the
      // time limit, keeping the first and losing the second.
      const bool timeLimit = i == 1293 || i == 1294, writeTime = i >= 1307 && i < 1313;
      if (timeLimit || writeTime) continue;
      const char expected = i < in.size() ? in[i] : '\0';
      if (back[i] != expected) {
        ADD_FAILURE() << "byte " << i << " changed";
        // One report is enough: if the data had shifted, nearly every later byte would differ too.
        break;
      }
    }
  }
}

TEST_F(BadInputTest, ConfigRaGivesItsMessageOrTheVersionCheck) {
  ConfigRaImage good;
  good.SetVersion(0x200);
  good.SetSystemDir(dir);
  const std::string goodBytes(reinterpret_cast<const char*>(good.bytes.data()), good.bytes.size());
  // MODEM.RA is sound throughout, so a message or a failure can only come from CONFIG.RA.
  ModemRaImage modem;
  Put("MODEM.RA", std::string(reinterpret_cast<const char*>(modem.bytes.data()), modem.bytes.size()));
  // Cuts: half the version word, the version alone, inside the system directory.
  for (const Form& form : BadForms(goodBytes, {1, 2, 1060}, 21)) {
    SCOPED_TRACE(form.what);
    ResetRaConfig();
    Put("CONFIG.RA", form.bytes);
    // Starts as the opposite of what the missing file must give, so the check below fails if the
    // load never sets it.
    bool ok = true;
    EXPECT_EQ(Outcome([&] { ok = LoadRaConfig(); }), "");
    const std::string output = Output();
    if (!form.bytes) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(output, "\xfe Error opening CONFIG.RA!\r\n");
      continue;
    }
    EXPECT_EQ(ok, ConfigRa.Version() >= 0x200);
    // The version is the first two bytes, low byte first: 00 02 reads as 0x0200. A file with fewer
    // than two bytes has no whole word and must read as version 0, which also fails the check
    // against 0x200.
    const std::uint16_t version = form.bytes->size() >= 2 ? static_cast<std::uint16_t>(
        static_cast<std::uint8_t>((*form.bytes)[0]) | static_cast<std::uint8_t>((*form.bytes)[1]) << 8) : 0;
    EXPECT_EQ(ConfigRa.Version(), version);
    // Whatever the file held, random bytes included, the directory ends in a separator or is
    // empty, so a file name can be joined to it directly.
    EXPECT_TRUE(RaConfig.BbsDir.empty() || RaConfig.BbsDir.view().back() == '\\' ||
                RaConfig.BbsDir.view().back() == '/');
  }
}

TEST_F(BadInputTest, ModemRaMissingGivesItsMessageAndAnythingElseReads) {
  ConfigRaImage config;
  // The lowest version the load accepts, so that it succeeds and the outcome depends on MODEM.RA
  // alone.
  config.SetVersion(0x200);
  config.SetSystemDir(dir);
  Put("CONFIG.RA", std::string(reinterpret_cast<const char*>(config.bytes.data()), config.bytes.size()));
  ModemRaImage good;
  good.SetBreakOnPurge(1);
  const std::string goodBytes(reinterpret_cast<const char*>(good.bytes.data()), good.bytes.size());
  for (const Form& form : BadForms(goodBytes, {1, 11, 844}, 31)) {
    SCOPED_TRACE(form.what);
    ResetRaConfig();
    Put("MODEM.RA", form.bytes);
    bool ok = false;
    EXPECT_EQ(Outcome([&] { ok = LoadRaConfig(); }), "");
    // Unlike CONFIG.RA, a missing MODEM.RA prints its message and the load still succeeds.
    EXPECT_TRUE(ok);
    EXPECT_EQ(Output(), form.bytes ? "" : "\xfe Error opening MODEM.RA\r\n");
  }
}

TEST_F(BadInputTest, DorInfoGivesThePortOrNoneForAShortLine) {
  const std::string good = "My Board\r\nSYSOP\r\nNAME\r\nCOM3\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\nCity\r\n1\r\n100\r\n60\r\n-1\r\n";
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    std::uint8_t port;
  };
  // The port is the digit after COM on the fourth line. Cutting at the find position plus 3 leaves
  // "COM" with no digit, hence 0; in the long line the 2 counts and the 500 letters after it do
  // not. The 0x1A in the second line ends the text there, so COM4 is never reached.
  const Case cases[] = {
      {"missing", std::nullopt, 0},
      {"sound", good, 3},
      {"empty", "", 0},  // no port digit: start-up takes COM1
      {"three lines", good.substr(0, good.find("COM3")), 0},
      {"fourth line cut", good.substr(0, good.find("COM3") + 3), 0},
      {"no line ends", std::string(300, 'x'), 0},
      {"long fourth line", "a\nb\nc\nCOM2" + std::string(500, 'x') + "\n", 2},
      {"DOS end of file", "a\nb\x1a" "c\nCOM4\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSessionState();
    ResetDropFiles();
    Put("DorInfo1.Def", c.bytes);
    EXPECT_EQ(Outcome([] { ReadDorInfo(); }), "");
    EXPECT_EQ(Session.ComPort, c.port);
    // Tells whether the file was there, not whether it was any good: an empty file still counts as
    // read.
    EXPECT_EQ(DropFiles.DorInfoRead, c.bytes.has_value());
  }
  // Lengths run from 37 to 740 bytes. Random text may happen to hold a port digit, so only the
  // normal return is checked.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    Put("DorInfo1.Def", RandomBytes(seed * 37, seed));
    EXPECT_EQ(Outcome([] { ReadDorInfo(); }), "");
  }
}

TEST_F(BadInputTest, UserOnFindsOnlyWholeRecordsAndRewritesOnlyTheCallers) {
  ExitInfo.User().SetName("John Doe");
  Session.ExitInfoLoaded = true;
  UserOnRecord other, mine;
  other.SetName("Jane Roe");
  other.SetLine(2);
  mine.SetName("John Doe");
  mine.SetLine(5);
  auto bytes = [](const UserOnRecord& r) { return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()); };
  // The caller's record comes second, so a rewrite at the start of the file would damage the other
  // node's record and be noticed.
  const std::string good = bytes(other) + bytes(mine);
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    bool found;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"empty", "", false},
      {"first record cut", good.substr(0, 100), false},
      {"caller's record cut", good.substr(0, UserOnRecord::kSize + 100), false},  // another node writes it now
      {"whole", good, true},
      {"oversized", good + RandomBytes(1000, 41), true},
      {"random", RandomBytes(3 * UserOnRecord::kSize, 42), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSessionState();
    // Only DropFiles is put back to its initial state here: the caller's name in ExitInfo is set
    // once before the loop and must last, as the search for the record depends on it.
    DropFiles = DropFilesState{};
    Session.ExitInfoLoaded = true;
    Put("UserOn.BBS", c.bytes);
    EXPECT_EQ(Outcome([] { ReadDorInfo(); }), "");
    EXPECT_EQ(DropFiles.UserOnFound, c.found);
    // The node number comes from the line in the caller's record, 5 here, and is 1 when no whole
    // record bears the name.
    EXPECT_EQ(Session.NodeNumber, c.found ? 5 : 1);
    // Gives the update something new to write, so that a rewrite in the wrong place would show in
    // the comparison below.
    ExitInfo.User().SetHandle("Johnny");
    EXPECT_EQ(Outcome([] { UpdateUserOn(); }), "");
    if (!c.bytes) continue;
    const std::string back = fixture::ReadBytes(dir + "UserOn.BBS");
    // The size must stay the same in each case, so a caller who was not found is not appended.
    ASSERT_EQ(back.size(), c.bytes->size());
    if (c.found) EXPECT_EQ(back.substr(0, UserOnRecord::kSize), c.bytes->substr(0, UserOnRecord::kSize));
    else EXPECT_EQ(back, *c.bytes);
  }
}

TEST_F(BadInputTest, PageStatGivesAStatusOfOneToThree) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    std::uint8_t status;
  };
  // The number is cut to one byte before its range is checked: 258 is 0x102 and leaves 2, which is
  // accepted, while 7 and 0 fall outside 1 to 3 and become 1. An expected status of 0 marks the
  // random form, where any value from 1 to 3 will do.
  const Case cases[] = {
      {"missing", std::nullopt, 1}, {"empty", "", 1},           {"sound", "2\r\n", 2},
      {"no line end", "3", 3},      {"out of range", "7\r\n", 1}, {"zero", "0", 1},
      {"wraps to 2", "258", 2},     {"oversized", std::string(300, '9'), 1},
      {"text", "on\r\n", 1},        {"random", RandomBytes(500, 51), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("PageStat.RA", c.bytes);
    // Starts outside the allowed range, so the last check fails if the call ends before it returns
    // a status.
    std::uint8_t status = 0;
    EXPECT_EQ(Outcome([&] { status = ReadPageStat(); }), "");
    if (c.status != 0) {
      EXPECT_EQ(status, c.status);
    }
    EXPECT_TRUE(status >= 1 && status <= 3);
  }
}

TEST_F(BadInputTest, LanguageFilesGiveTheDefaultsForWhatTheyCannotGive) {
  const std::string good = fixture::CompileLanguage({{1, 0x0E, "J Ja"}, {2, 0x0E, "N Nein"}});
  const std::string record = fixture::LanguageRecordBytes("Test", dir + "TEST.RAL", dir);
  for (const Form& form : BadForms(good, {1, 2, 4, good.size() - 1}, 61)) {
    SCOPED_TRACE(form.what);
    ResetLanguage();
    Put("LANGUAGE.RA", record);
    Put("TEST.RAL", form.bytes);
    // The default names the same file as the language record, so whichever of the two the load
    // follows, it meets the bad form.
    Language.DefaultRalName = "TEST.RAL";
    ExitInfo.User().SetLanguageNumber(1);
    // A file too short for its count word is a read error of the start-up.
    const bool noCount = form.bytes && form.bytes->size() < 2;
    // The empty file and the one cut to a single byte end with the error. The cut at 2 leaves the
    // count word alone, with no texts behind it, and still loads.
    EXPECT_EQ(Outcome([] { LoadLanguage(); }), noCount ? "runerror 100" : "");
    // The sound file defines 1 and 2 only; the others ask for texts it does not have, up to the
    // largest 16-bit number.
    for (std::uint16_t n : {1, 2, 65, 258, 999, 65535}) {
      SCOPED_TRACE(n);
      String text;
      EXPECT_EQ(Outcome([&] { text = LangText(n); }), "");
      // The default text is certain only when nothing was loaded. A cut or random file may yield
      // some text of its own, so for those it is enough that the lookup returns.
      if (!form.bytes || noCount) {
        EXPECT_EQ(text, DefaultLangText(n));
      }
    }
    CloseLanguage();
  }
  // LANGUAGE.RA itself bad: the default file is the fallback, or nothing.
  for (const Form& form : BadForms(record, {1, 100, record.size() - 1}, 71)) {
    SCOPED_TRACE(form.what);
    ResetLanguage();
    Put("LANGUAGE.RA", form.bytes);
    Put("TEST.RAL", good);
    // The language file is sound here, so a bad LANGUAGE.RA, even an empty one, must not end the
    // program.
    EXPECT_EQ(Outcome([] { LoadLanguage(); }), "");
    EXPECT_EQ(Outcome([] { LangText(1); }), "");
    CloseLanguage();
  }
}

// The door's own files, read by the whole door as the board starts it: a
// remote ANSI caller, the door's display file beside the program, and EXIT
// chosen at the first screen.
class DoorBadInputTest : public door_test::DoorProgramTest {
 protected:
  void SetUp() override {
    DoorProgramTest::SetUp();
    ASSERT_EQ(t.Make("exitinfo.baud=2400\nexitinfo.statuspage=1\n"
                     "language.1.name=English\nlanguage.1.file=ENGLISH.RAL\n"), 0);
  }
  static std::string Users(int n) {
    std::string bytes;
    for (int i = 1; i <= n; ++i) {
      UserRecord r;
      r.View().SetName("User " + std::to_string(i));
      r.View().SetHandle("Hnd" + std::to_string(i));
      bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    }
    return bytes;
  }
  void PutFile(const std::string& path, const std::optional<std::string>& bytes) {
    std::filesystem::remove(path);
    if (bytes) fixture::WriteBytes(path, *bytes);
  }
  // Runs the door; at its first wait the page indicator and the user count
  // are noted and EXIT chosen. The exit code.
  int RunDoor() {
    // Cleared so that a run which ends before its first wait leaves them empty instead of showing
    // the previous run's values.
    indicator = count = "";
    keyboard.checks.push_back([&] {
      // The 18 columns hold "-= PaGE [1/455] =-" exactly. A shorter "[1/1]" takes 16 and leaves
      // two characters of the frame in view, which is why the expected text for one page ends in
      // \xc4 and a dash.
      indicator = screen::RowText(20, 44, 61);
      // Seven columns, so an expected count is padded with spaces to that width: "2" is followed
      // by six.
      count = screen::RowText(14, 66, 72);
      keyboard.Keys("<\r");  // left from NEXT wraps to EXIT
    });
    return DoorProgramTest::RunDoor();
  }
  // The error line on the screen from row 2 (a long one runs on into the
  // rows below) and in the log.
  bool ShowsError(const std::string& line) {
    std::string shown;
    for (int y = 2; y <= kScreenRows; ++y) shown += screen::RowText(y);
    // The screen need only begin with the line, since other text may follow it, but the log must
    // hold it complete with its line end.
    return shown.compare(0, line.size(), line) == 0 && Log().find(line + "\r\n") != std::string::npos;
  }

  std::string indicator, count;
};

TEST_F(DoorBadInputTest, DoorConfigGivesItsErrorOrItsDefaults) {
  // One setting a line: the directory first, then the level, Y or N for handles, a number, the
  // hidden text and the list style. A file that stops early leaves the later settings at their
  // defaults.
  const std::string good = t.board + "\r\n100\r\nY\r\n7\r\n-= pRIVATE =-\r\n2\r\n";
  const std::string big(100000, 'x');
  const std::string noUsers = "-=[ Error! \\USERS.BBS not found!.. ]=-";
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    std::string error;  // the error line, or "" when the list is shown
    std::int32_t level;
    bool handles;
    std::string hidden;
    std::int16_t style;
  };
  // A cut value is taken as far as it goes: "10" from "100" is level 10, and the hidden text ends
  // at "-= pRI" with style 0, as its line is gone. A last line without its line end still counts,
  // and a 100 KB text keeps its first 255 characters.
  const Case cases[] = {
      {"missing", std::nullopt, "-=[ Error! " + doors + "VOK_USER.CFG not found!.. ]=-", 0, false, "", 0},
      // No directory: the user file is looked for as "\USERS.BBS"; no level
      // line hides the private fields.
      {"empty", "", noUsers, kNoPrivateLevel, false, "", 0},
      {"only the directory", t.board + "\r\n", "", kNoPrivateLevel, false, "", 0},
      {"cut inside the level", t.board + "\r\n10", "", 10, false, "", 0},
      {"cut inside the hidden text", good.substr(0, good.find("pRI") + 3), "", 100, true, "-= pRI", 0},
      {"last line end missing", good.substr(0, good.size() - 2), "", 100, true, "-= pRIVATE =-", 2},
      {"a 100 KB hidden text", t.board + "\r\n100\r\nY\r\n7\r\n" + big + "\r\n2\r\n", "", 100, true,
       std::string(255, 'x'), 2},
      {"oversized", good + RandomBytes(100000, 81), "", 100, true, "-= pRIVATE =-", 2},
  };
  fixture::WriteBytes(t.board + "/USERS.BBS", Users(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called by hand, with TearDown at the end of the loop body, so that each case runs the door
    // from a fresh start within one test.
    SetUp();
    fixture::WriteBytes(t.board + "/USERS.BBS", Users(2));
    PutFile(doors + "VOK_USER.CFG", c.bytes);
    // An error line is a normal ending too: the door reports it and still exits with 0.
    EXPECT_EQ(RunDoor(), 0);
    if (!c.error.empty()) {
      EXPECT_TRUE(ShowsError(c.error)) << screen::RowText(2);
    } else {
      EXPECT_EQ(indicator, "-= PaGE [1/1] =-\xc4-");
      EXPECT_EQ(count, "2      ");
    }
    // Without a file there are no settings to compare.
    if (c.bytes) {
      EXPECT_EQ(DoorConfig.PrivateLevel, c.level);
      EXPECT_EQ(ShowHandles(), c.handles);
      EXPECT_EQ(DoorConfig.HiddenText.str(), c.hidden);
      EXPECT_EQ(DoorConfig.ListStyle, c.style);
    }
    TearDown();
  }
  // A 100 KB directory line is cut to 255 characters, and the error says so.
  SetUp();
  PutFile(doors + "VOK_USER.CFG", big + "\r\n100\r\n");
  EXPECT_EQ(RunDoor(), 0);
  EXPECT_TRUE(ShowsError("-=[ Error! " + std::string(255, 'x') + "\\USERS.BBS not found!.. ]=-"));
  TearDown();
  // Random bytes: the list, an error line or run-time error 106, never more.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    SetUp();
    // Seeds 1 to 11 give 13 to 143 bytes, and the twelfth gives 70000.
    PutFile(doors + "VOK_USER.CFG", RandomBytes(seed == 12 ? 70000 : seed * 13, 90 + seed));
    const int code = RunDoor();
    // 106 is Pascal's run-time error for text that is not a valid number, which random bytes on a
    // numeric line can cause.
    EXPECT_TRUE(code == 0 || code == 106) << code;
    TearDown();
  }
}

TEST_F(DoorBadInputTest, UserFileCountsOnlyWholeRecords) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    const char* indicator;  // "" for the error line
    const char* count;
  };
  // The count is the file size divided by the record size, rounded down. One byte short of twelve
  // records gives 11, which still fit on one page; 5000 users at 11 a page fill 454 pages and
  // leave 6 for page 455. An empty file is no error and shows one page with 0 users.
  const Case cases[] = {
      {"missing", std::nullopt, "", ""},
      {"empty", "", "-= PaGE [1/1] =-\xc4-", "0      "},
      {"a partial record only", Users(1).substr(0, 500), "-= PaGE [1/1] =-\xc4-", "0      "},
      {"cut inside the third record", Users(3).substr(0, 2 * kUserRecordSize + 1), "-= PaGE [1/1] =-\xc4-", "2      "},
      {"one byte short of twelve", Users(12).substr(0, 12 * kUserRecordSize - 1), "-= PaGE [1/1] =-\xc4-", "11     "},
      {"random, not a multiple", RandomBytes(3 * kUserRecordSize + 333, 101), "-= PaGE [1/1] =-\xc4-", "3      "},
      {"oversized", Users(5000) + "tail", "-= PaGE [1/455] =-", "5000   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    PutFile(doors + "VOK_USER.CFG", t.board + "\r\n100\r\nN\r\n7\r\nx\r\n0\r\n");
    PutFile(t.board + "/USERS.BBS", c.bytes);
    EXPECT_EQ(RunDoor(), 0);
    if (!c.bytes) {
      EXPECT_TRUE(ShowsError("-=[ Error! " + t.board + "/USERS.BBS not found!.. ]=-"));
    } else {
      EXPECT_EQ(indicator, c.indicator);
      EXPECT_EQ(count, c.count);
      // Integer division drops the partial record, such as the four bytes of "tail" behind the
      // 5000 whole ones.
      EXPECT_EQ(UserList.RecordCount, static_cast<std::int32_t>(c.bytes->size() / kUserRecordSize));
    }
    TearDown();
  }
}

}  // namespace
