// The installation: `cmake --install` of this build into a temporary prefix
// gives the door, the sysop monitor, the door's display files, the commented
// sample VOK_USER.CFG, Synchronet's install-xtrn.ini, the manual page, the
// changes and the copyright file; the sample reads as the values it
// shows; and the installed door, set up as a sysop sets it up (a link to
// the program, the display files and the sample beside it), runs the demo
// board. The Debian package holds the same files under /usr.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "door/config.h"
#include "tests/e2e/door_session.h"
#include "tests/support/board_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs a shell command line; its exit status (-1 when it did not exit).
int Shell(const std::string& command) {
  int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The files an installation holds, below its prefix.
const char* const kInstalled[] = {
    "bin/vok_user",
    "bin/dolk-monitor",
    "share/vok_user/VOK_USER.ANS",
    "share/vok_user/VOK_USER.AVT",
    "share/vok_user/VOK_USER.ASC",
    "share/vok_user/VOK_USER.CFG",
    "share/man/man1/vok_user.1.gz",
    "share/doc/vok_user/copyright",
    "share/doc/vok_user/changelog.gz",
    "share/vok_user/install-xtrn.ini",
};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveBinary("vok_user")) GTEST_SKIP() << "vok_user is not built";
    prefix = t.root + "/prefix";
    const std::string log = t.root + "/install.log";
    ASSERT_EQ(Shell("'" DOLK_CMAKE_COMMAND "' --install '" DOLK_BINARY_DIR "' --prefix '" + prefix + "' >'" + log +
                  "' 2>&1"),
              0)
        << fixture::ReadBytes(log);
  }

  fixture::TempBoard t;
  std::string prefix;
};

TEST_F(InstallTest, InstallsTheDoorItsFilesAndTheManualPage) {
  for (const char* file : kInstalled) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file));
  }
  for (const char* program : {"/bin/vok_user", "/bin/dolk-monitor"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(access((prefix + program).c_str(), X_OK), 0);
  }
  // The installed monitor runs: its usage names what it is given.
  const std::string usage = t.root + "/usage";
  EXPECT_EQ(Shell("'" + prefix + "/bin/dolk-monitor' --help 2>'" + usage + "'"), 0);
  EXPECT_NE(fixture::ReadBytes(usage).find("usage: dolk-monitor [--read-only] [--list] [NODE | NODE-DIR | SOCKET]"),
            std::string::npos)
      << fixture::ReadBytes(usage);
  EXPECT_EQ(fixture::ReadBytes(prefix + "/share/vok_user/VOK_USER.ANS"),
            fixture::ReadBytes(std::string(DOLK_SOURCE_DIR) + "/door/art/VOK_USER.ANS"));
  // The manual page, compressed as man reads it, names what a sysop looks
  // it up for; the changes and the licence are where a Debian system keeps
  // them.
  const std::string man = t.root + "/man";
  ASSERT_EQ(Shell("gzip -dc '" + prefix + "/share/man/man1/vok_user.1.gz' >'" + man + "'"), 0);
  EXPECT_EQ(fixture::ReadBytes(man), fixture::ReadBytes(std::string(DOLK_SOURCE_DIR) + "/docs/vok_user.1"));
  const std::string changes = t.root + "/changes";
  ASSERT_EQ(Shell("gzip -dc '" + prefix + "/share/doc/vok_user/changelog.gz' >'" + changes + "'"), 0);
  EXPECT_EQ(fixture::ReadBytes(changes), fixture::ReadBytes(std::string(DOLK_SOURCE_DIR) + "/CHANGES"));
  const std::string copyright = fixture::ReadBytes(prefix + "/share/doc/vok_user/copyright");
  EXPECT_TRUE(copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_NE(copyright.find("\n .\n Permission is hereby granted"), std::string::npos) << copyright;
  for (const char* word : {".TH VOK_USER 1", "VOK_USER.CFG", "EXITINFO.BBS", "DOS_DRIVE_", "FOSSIL_COM",
                           "DOLK_SCREEN_FILE", "DOLK_MONITOR_SOCKET", ".BR dolk-monitor", "EXIT STATUS",
                           "HOW A BOARD STARTS IT"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(fixture::ReadBytes(man).find(word), std::string::npos);
  }
}

// The sample's notes stand where the door reads nothing: after the values
// of lines 2, 3, 4 and 6 and after the sixth line.
TEST_F(InstallTest, TheCommentedSampleReadsAsTheValuesItShows) {
  ResetDoorConfig();
  ParseConfig(fixture::ReadBytes(prefix + "/share/vok_user/VOK_USER.CFG"));
  EXPECT_EQ(DoorConfig.BbsPath, "/srv/bbs");
  EXPECT_EQ(DoorConfig.PrivateLevel, 100);
  EXPECT_EQ(DoorConfig.UseHandles, 'N');
  EXPECT_EQ(DoorConfig.ListColour, 11);
  EXPECT_EQ(DoorConfig.HiddenText, "-= pRIVATE =-");
  EXPECT_EQ(DoorConfig.ListStyle, 1);
}

// The installed door on the demo board, in a terminal: its first page, the
// caller's call dates on status page 2, and EXIT back to the board.
TEST_F(InstallTest, TheInstalledDoorRunsTheDemoBoard) {
  SessionOptions o;
  o.installedPrefix = prefix;
  o.link = Link::kLocal;
  o.board = fixture::ReadBytes(std::string(DOLK_SOURCE_DIR) + "/demo/board.txt");
  // The sample as installed, with the demo board's directory on line 1.
  std::istringstream sample(fixture::ReadBytes(prefix + "/share/vok_user/VOK_USER.CFG"));
  for (std::string line; std::getline(sample, line);) o.config.push_back(o.config.empty() ? "" : line);
  DoorSession s(o);
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(s.DrawnShows("PaGE [1/4]", 10000)) << s.Drawn().Text();
  EXPECT_TRUE(s.Drawn().Shows("Marta Kowalczyk"));
  s.SysopTypes("\x1bOQ");  // F2: the caller's calls
  std::optional<PcScreen> cap;
  EXPECT_TRUE(s.WaitFor([&] {
    s.Settle(100);
    cap = s.Capture();
    return cap && cap->Shows("Last Call    : 21:14 on 17-Mar-96  First Call : 02-Jan-93", 24, 25);
  }, 5000)) << (cap ? cap->Text() : "");
  if (cap) {
    EXPECT_FALSE(cap->Shows("Invalid", 24, 25)) << cap->Text();
  }
  s.SysopTypes("\x1b[21~");  // F10: the bar away again
  s.SysopTypes("\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\r");  // EXIT
  EXPECT_EQ(s.WaitExit(8000), 0);
  EXPECT_TRUE(fs::exists(s.Root() + "/door/VOK_USER.CFG"));
  EXPECT_EQ(s.Log().find("Runtime error"), std::string::npos) << s.Log();
}

// `cpack -G DEB` of this build: a package with the same files under /usr.
TEST_F(InstallTest, TheDebianPackageHasTheSameLayout) {
  if (Shell("command -v dpkg-deb >/dev/null") != 0) GTEST_SKIP() << "dpkg-deb is not installed";
  const std::string out = t.root + "/package", log = t.root + "/cpack.log";
  fs::create_directories(out);
  ASSERT_EQ(Shell("cd '" + out + "' && '" DOLK_CPACK_COMMAND "' -G DEB --config '" DOLK_BINARY_DIR
                "/CPackConfig.cmake' -B '" + out + "' >'" + log + "' 2>&1"),
            0)
      << fixture::ReadBytes(log);
  std::string deb;
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".deb") deb = e.path().string();
  ASSERT_FALSE(deb.empty()) << fixture::ReadBytes(log);
  const std::string listing = t.root + "/listing";
  ASSERT_EQ(Shell("dpkg-deb -c '" + deb + "' >'" + listing + "'"), 0);
  const std::string files = fixture::ReadBytes(listing);
  for (const char* file : kInstalled) {
    SCOPED_TRACE(file);
    EXPECT_NE(files.find(std::string(" ./usr/") + file + "\n"), std::string::npos) << files;
  }
}

}  // namespace
}  // namespace e2e
