// The Linux file service on real files: DOS paths, drives, case, access modes
// and sharing between processes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/host.h"

namespace {

namespace fs = std::filesystem;
namespace om = host::open_mode;

// Each test gets a fresh directory on the real disk and drives the host file service through paths
// made of that directory plus a DOS-style tail. Put, Get and Names go straight to the disk, so
// what the service did is checked by independent means, while ReadAll goes through the service
// itself. InChild, further down, forks so that sharing rules and opens that might block are tried
// from a second process. The drive variables and the current directory belong to the whole
// process, so a test that changes them must leave them as it found them.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable string and holds the
    // real name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "dolk_files_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Links in the temporary path are resolved here because ChangeDirFollowsDosPaths compares the
    // current directory with this string literally.
    dir = fs::canonical(tmpl).string();
    // A mapping inherited from the environment would make C: or Q: valid where the tests expect
    // kInvalidDrive.
    unsetenv("DOS_DRIVE_C");
    unsetenv("DOS_DRIVE_Q");
  }
  void TearDown() override {
    // Done here rather than in the tests, so that a test that stops early at a failed ASSERT does
    // not leave its mapping to the next one.
    unsetenv("DOS_DRIVE_C");
    fs::remove_all(dir);
  }

  void Put(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(dir + "/" + rel).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // service can open the file.
    std::ofstream(dir + "/" + rel, std::ios::binary) << text;
  }
  // Takes the exact name on disk, with its case. A missing file gives an empty string, just as an
  // empty file does.
  std::string Get(const std::string& rel) {
    std::ifstream in(dir + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Gives names in the case the disk holds. A set is used because directory iteration has no fixed
  // order.
  std::set<std::string> Names(const std::string& rel = "") {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir + "/" + rel)) out.insert(e.path().filename());
    return out;
  }
  // Reads the whole file through the service; "<error N>" when it does not open.
  std::string ReadAll(const std::string& path) {
    host::FileHandle h;
    if (int e = files.Open(path, om::kRead | om::kDenyNone, h)) return "<error " + std::to_string(e) + ">";
    char buf[256];
    // One read of at most 256 bytes, so a longer file would come back cut off. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::size_t got = 0;
    EXPECT_EQ(files.Read(h, buf, sizeof buf, got), 0);
    EXPECT_EQ(files.Close(h), 0);
    return std::string(buf, got);
  }

  host::Files& files = host::LinuxFiles();
  std::string dir;
};

// An exact name wins over any other match. For A.txt neither name is exact, and A.TXT comes first
// because 'A' (0x41) sorts before 'a' (0x61). A missing last component is error 2, a missing
// directory before it error 3.
TEST_F(FilesTest, ComponentsMatchWithoutCasePreferringTheExactName) {
  Put("Data/Sub/INTRO.ANS", "intro");
  Put("Both/a.txt", "lower");
  Put("Both/A.TXT", "upper");
  struct Case { const char* path; const char* text; } cases[] = {
      {"\\data\\SUB\\intro.ans", "intro"},
      {"/DATA/sub/Intro.Ans", "intro"},
      {"\\Data/Sub\\INTRO.ANS", "intro"},
      {"\\both\\a.txt", "lower"},   // exact
      {"\\both\\A.TXT", "upper"},   // exact
      {"\\both\\A.txt", "upper"},   // neither exact: first in byte order
      {"\\data\\none.ans", "<error 2>"},
      {"\\nodir\\intro.ans", "<error 3>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ReadAll(dir + c.path), c.text);
  }
  int err = -1;
  // Components that exist take their spelling from the disk (DATA becomes Data, sub becomes Sub),
  // while the missing last one keeps the caller's.
  EXPECT_EQ(files.HostPath(dir + "\\DATA\\sub\\NEW.TXT", err), dir + "/Data/Sub/NEW.TXT");
  EXPECT_EQ(err, 0);
}

// The service must find Config.RA when asked for CONFIG.RA, since a plain create on a
// case-sensitive disk would make a second file beside it.
TEST_F(FilesTest, CreateKeepsTheCaseOfAnExistingMatch) {
  Put("Bbs/Config.RA", "old contents");
  host::FileHandle h;
  ASSERT_EQ(files.Create(dir + "\\BBS\\CONFIG.RA", h), 0);
  ASSERT_EQ(files.Write(h, "new", 3), 0);
  ASSERT_EQ(files.Close(h), 0);
  ASSERT_EQ(files.Create(dir + "\\bbs\\NewFile.Txt", h), 0);
  ASSERT_EQ(files.Close(h), 0);
  EXPECT_EQ(Names("Bbs"), (std::set<std::string>{"Config.RA", "NewFile.Txt"}));
  // Shows that Create truncates: writing three bytes over "old contents" without that would leave
  // "new contents".
  EXPECT_EQ(Get("Bbs/Config.RA"), "new");
}

TEST_F(FilesTest, DrivePrefixMapsThroughTheEnvironment) {
  Put("RA/CONFIG.RA", "cfg");
  host::FileHandle h;
  EXPECT_EQ(files.Open("C:\\RA\\CONFIG.RA", om::kRead, h), host::kInvalidDrive);
  EXPECT_EQ(h, host::kNoFile);
  // The mapping ends in a slash and the DOS path begins with a backslash, so joining them must
  // cope with both separators.
  setenv("DOS_DRIVE_C", (dir + "/").c_str(), 1);
  EXPECT_EQ(ReadAll("C:\\RA\\CONFIG.RA"), "cfg");
  EXPECT_EQ(ReadAll("c:\\ra\\config.ra"), "cfg");
  // With no separator after the colon the path is still taken from the mapped directory; the
  // process's own current directory plays no part.
  EXPECT_EQ(ReadAll("C:RA\\Config.Ra"), "cfg");
  // The root alone names the mapped directory itself, hence the directory bit 0x10 in the mask.
  EXPECT_TRUE(files.Exists("C:\\", 0x10));
  EXPECT_EQ(files.Open("Q:\\RA\\CONFIG.RA", om::kRead, h), host::kInvalidDrive);
  EXPECT_EQ(files.Create("Q:\\NEW.TXT", h), host::kInvalidDrive);
  EXPECT_FALSE(files.Exists("Q:\\RA\\CONFIG.RA", 0x3F));
}

// A plain file is found whatever the mask, here 0x00 and 0x3F, while a directory needs bit 0x10. A
// missing name is not found even with the widest mask used here.
TEST_F(FilesTest, ExistsAdmitsDirectoriesOnlyWithTheMaskAndDirectoriesDoNotOpen) {
  Put("Dir/FILE.TXT", "x");
  struct Case { const char* path; std::uint8_t mask; bool found; } cases[] = {
      {"\\dir\\file.txt", 0x00, true}, {"\\dir\\file.txt", 0x3F, true},
      {"\\DIR", 0x00, false},          {"\\DIR", 0x10, true},
      {"\\dir\\gone.txt", 0x3F, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " mask " + std::to_string(c.mask));
    EXPECT_EQ(files.Exists(dir + c.path, c.mask), c.found);
  }
  host::FileHandle h;
  // Linux lets a directory be opened read-only, so this refusal cannot be left to open(); the
  // write modes would fail there anyway.
  EXPECT_EQ(files.Open(dir + "\\dir", om::kRead, h), host::kAccessDenied);
  EXPECT_EQ(files.Open(dir + "\\dir", om::kReadWrite, h), host::kAccessDenied);
  EXPECT_EQ(files.Create(dir + "\\dir", h), host::kAccessDenied);
  EXPECT_EQ(files.Erase(dir + "\\DIR\\FILE.TXT"), 0);
  EXPECT_FALSE(files.Exists(dir + "\\dir\\file.txt", 0x3F));
  // The second Erase has nothing left to match, which shows that the first one removed the file
  // although its path was spelled in another case.
  EXPECT_EQ(files.Erase(dir + "\\dir\\file.txt"), host::kFileNotFound);
}

// A file the door makes for its session is never reached through a symbolic
// link at the last component, and Erase takes only a regular file; the
// board's own files follow the links the board made.
TEST_F(FilesTest, SessionFilesNeverGoThroughALink) {
  using host::FileOwner;
  Put("TARGET.TXT", "precious");
  fs::create_symlink(dir + "/TARGET.TXT", dir + "/UserDoes.1");
  fs::create_symlink(dir + "/NOWHERE.TXT", dir + "/UserDoes.2");
  host::FileHandle h;
  // Following this link would truncate TARGET.TXT, whose contents are checked below.
  EXPECT_EQ(files.Create(dir + "\\USERDOES.1", h, FileOwner::kSession), host::kAccessDenied);
  EXPECT_EQ(h, host::kNoFile);
  EXPECT_EQ(files.Create(dir + "\\USERDOES.2", h, FileOwner::kSession), host::kAccessDenied);
  EXPECT_FALSE(fs::exists(dir + "/NOWHERE.TXT"));  // a dangling link creates nothing
  EXPECT_EQ(files.Erase(dir + "\\USERDOES.1", FileOwner::kSession), host::kAccessDenied);
  // is_symlink looks at the link itself; exists would follow it and stay true as long as the
  // target did.
  EXPECT_TRUE(fs::is_symlink(dir + "/UserDoes.1"));
  EXPECT_EQ(Get("TARGET.TXT"), "precious");
  fs::create_directory(dir + "/UserDoes.3");
  EXPECT_EQ(files.Erase(dir + "\\USERDOES.3", FileOwner::kSession), host::kAccessDenied);
  EXPECT_TRUE(fs::is_directory(dir + "/UserDoes.3"));
  // A name with nothing behind it is reported as missing, so callers can tell it from a link or
  // directory that was refused.
  EXPECT_EQ(files.Erase(dir + "\\USERDOES.4", FileOwner::kSession), host::kFileNotFound);

  // A regular file of the session is made and removed as usual.
  ASSERT_EQ(files.Create(dir + "\\UserDoes.5", h, FileOwner::kSession), 0);
  ASSERT_EQ(files.Write(h, "x", 1), 0);
  ASSERT_EQ(files.Close(h), 0);
  EXPECT_EQ(files.Erase(dir + "\\USERDOES.5", FileOwner::kSession), 0);
  EXPECT_FALSE(fs::exists(dir + "/UserDoes.5"));

  // The board's own file is written where the board's link points.
  fs::create_symlink(dir + "/TARGET.TXT", dir + "/EXITINFO.BBS");
  // Without an owner argument Create follows the link, so the target is truncated and "precious"
  // becomes "new".
  ASSERT_EQ(files.Create(dir + "\\EXITINFO.BBS", h), 0);
  ASSERT_EQ(files.Write(h, "new", 3), 0);
  ASSERT_EQ(files.Close(h), 0);
  EXPECT_EQ(Get("TARGET.TXT"), "new");
}

TEST_F(FilesTest, OpenAppendNeverTruncatesAndCreatesWhenMissing) {
  Put("LOG.TXT", "abc");
  // log.txt comes twice so that the second open has to continue after the first one's output:
  // "abc", then "abcde", then "abcdede". NEW.LOG does not exist and is created under the name as
  // given.
  for (const char* name : {"\\log.txt", "\\log.txt", "\\NEW.LOG"}) {
    host::FileHandle h;
    ASSERT_EQ(files.OpenAppend(dir + name, h), 0);
    ASSERT_EQ(files.Write(h, "de", 2), 0);
    std::int64_t size = 0;
    EXPECT_EQ(files.Size(h, size), 0);
    ASSERT_EQ(files.Close(h), 0);
  }
  EXPECT_EQ(Get("LOG.TXT"), "abcdede");
  EXPECT_EQ(Get("NEW.LOG"), "de");
}

TEST_F(FilesTest, AccessModesAreHonouredAndSeekTellSizeWork) {
  Put("DATA.BIN", "0123456789");
  host::FileHandle h;
  ASSERT_EQ(files.Open(dir + "\\data.bin", om::kRead, h), 0);
  EXPECT_EQ(files.Write(h, "x", 1), host::kAccessDenied);
  ASSERT_EQ(files.Seek(h, 7), 0);
  char buf[8];
  std::size_t got = 0;
  // Only three bytes remain after offset 7 of 10, so a request for eight gives 3 with no error: a
  // short read means end of file, not failure.
  ASSERT_EQ(files.Read(h, buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "789");
  std::int64_t pos = 0, size = 0;
  EXPECT_EQ(files.Tell(h, pos), 0);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(files.Size(h, size), 0);
  EXPECT_EQ(size, 10);
  ASSERT_EQ(files.Close(h), 0);
  // Once closed, a handle is refused by Close as well as by Read, with an error of its own rather
  // than access denied.
  EXPECT_EQ(files.Close(h), host::kFileNotOpen);
  EXPECT_EQ(files.Read(h, buf, 1, got), host::kFileNotOpen);

  // Opening for writing keeps the contents, unlike Create: two bytes written at offset 2 change
  // only the digits 2 and 3.
  ASSERT_EQ(files.Open(dir + "\\DATA.BIN", om::kWrite, h), 0);
  EXPECT_EQ(files.Read(h, buf, 1, got), host::kAccessDenied);
  ASSERT_EQ(files.Seek(h, 2), 0);
  ASSERT_EQ(files.Write(h, "ab", 2), 0);
  EXPECT_EQ(files.Sync(h), 0);
  ASSERT_EQ(files.Close(h), 0);
  EXPECT_EQ(Get("DATA.BIN"), "01ab456789");
  EXPECT_EQ(files.Open(dir + "\\DATA.BIN", 0x03, h), host::kAccessDenied);  // no such access code
}

TEST_F(FilesTest, PathsLongerThan255CharactersWork) {
  std::string rel;
  // Each component has 60 characters, within the 255 that Linux allows for one name, so only the
  // whole path is long. Six of them with separators make 366 characters, and \FILE.TXT adds 9.
  for (int i = 0; i < 6; ++i) rel += "/" + std::string(60, static_cast<char>('a' + i));
  fs::create_directories(dir + rel);
  std::string dos = dir;
  // Upper case here against lower case on disk, so every one of the six levels needs the caseless
  // match.
  for (int i = 0; i < 6; ++i) dos += "\\" + std::string(60, static_cast<char>('A' + i));
  dos += "\\FILE.TXT";
  ASSERT_GT(dos.size(), 300u);
  host::FileHandle h;
  ASSERT_EQ(files.Create(dos, h), 0);
  ASSERT_EQ(files.Write(h, "deep", 4), 0);
  ASSERT_EQ(files.Close(h), 0);
  EXPECT_EQ(ReadAll(dos), "deep");
}

TEST_F(FilesTest, ChangeDirFollowsDosPaths) {
  Put("Node1/x", "");
  std::string before;
  // The current directory is shared by the whole process; without going back at the end, later
  // tests would run in a directory that TearDown has removed.
  ASSERT_EQ(files.GetCurrentDir(before), 0);
  setenv("DOS_DRIVE_C", dir.c_str(), 1);
  EXPECT_EQ(files.ChangeDir("C:\\NODE1"), 0);
  std::string now;
  EXPECT_EQ(files.GetCurrentDir(now), 0);
  // The result is a full host path with the directory's spelling on disk, Node1 and not the NODE1
  // asked for.
  EXPECT_EQ(now, dir + "/Node1");
  EXPECT_EQ(files.ChangeDir("C:\\NODE2"), host::kPathNotFound);
  EXPECT_EQ(files.ChangeDir("Q:\\"), host::kInvalidDrive);
  ASSERT_EQ(files.ChangeDir(before), 0);
}

// Runs attempt in a child process and gives back its DOS error number.
int InChild(const std::function<int()>& attempt) {
  int p[2];
  if (pipe(p) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    // The result travels as one byte, so it must lie between 0 and 255. A failed EXPECT inside
    // attempt would be lost with the child, so attempts return what they found instead.
    unsigned char r = static_cast<unsigned char>(attempt());
    ssize_t w = write(p[1], &r, 1);
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(w == 1 ? 0 : 1);
  }
  // Unless the parent closes its own write end, the read below would never see end of file when
  // the child dies without answering. In that case the result stays 0xFF.
  close(p[1]);
  unsigned char r = 0xFF;
  if (read(p[0], &r, 1) != 1) r = 0xFF;
  close(p[0]);
  waitpid(pid, nullptr, 0);
  return r;
}

TEST_F(FilesTest, SharingHoldsBetweenProcesses) {
  Put("USERS.BBS", "records");
  const std::string path = dir + "\\users.bbs";
  // Sharing is judged both ways: the opener's access against what the holder denies, and the
  // opener's own deny mode against the access the holder already has. That is why a deny-none
  // writer still blocks a later deny-write reader.
  struct Case {
    const char* name;
    std::uint8_t holder, opener;
    int result;
  } cases[] = {
      {"deny-all blocks a reader", om::kReadWrite | om::kDenyAll, om::kRead | om::kDenyNone, 5},
      {"deny-all blocks a compatibility reader", om::kRead | om::kDenyAll, om::kRead, 5},
      {"deny-write admits a deny-none reader", om::kRead | om::kDenyWrite, om::kRead | om::kDenyNone, 0},
      {"deny-write admits a deny-write reader", om::kRead | om::kDenyWrite, om::kRead | om::kDenyWrite, 0},
      {"deny-write blocks a writer", om::kRead | om::kDenyWrite, om::kReadWrite | om::kDenyNone, 5},
      {"deny-write blocks a compatibility writer", om::kRead | om::kDenyWrite, om::kReadWrite, 5},
      {"deny-none admits a writer", om::kReadWrite | om::kDenyNone, om::kReadWrite | om::kDenyNone, 0},
      {"a writer blocks a later deny-write reader", om::kReadWrite | om::kDenyNone, om::kRead | om::kDenyWrite, 5},
      {"a compatibility writer blocks a deny-write reader", om::kReadWrite, om::kRead | om::kDenyWrite, 5},
      {"a write-only holder blocks a deny-write reader", om::kWrite | om::kDenyNone, om::kRead | om::kDenyWrite, 5},
      {"deny-read blocks a reader", om::kWrite | om::kDenyRead, om::kRead | om::kDenyNone, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::FileHandle held;
    ASSERT_EQ(files.Open(path, c.holder, held), 0);
    EXPECT_EQ(InChild([&] {
                host::FileHandle h;
                // The child opens the path anew, so it competes with the holder even though fork
                // copied the held descriptor. It never closes its handle; the end of the process
                // does, so nothing carries over to the next case.
                return files.Open(path, c.opener, h);
              }),
              c.result);
    ASSERT_EQ(files.Close(held), 0);
    // The lock went with the handle.
    EXPECT_EQ(InChild([&] {
                // The same open now succeeds, which shows that a refusal above came from the
                // holder and not from the path or the mode.
                host::FileHandle h;
                return files.Open(path, c.opener, h);
              }),
              0);
  }

  // Creating a file another process holds deny-write is refused and leaves it intact.
  host::FileHandle held;
  ASSERT_EQ(files.Open(path, om::kRead | om::kDenyWrite, held), 0);
  EXPECT_EQ(InChild([&] {
              host::FileHandle h;
              return files.Create(path, h);
            }),
            5);
  // The sharing check has to come before truncation; the other order would return the error with
  // the file already emptied.
  EXPECT_EQ(Get("USERS.BBS"), "records");
  ASSERT_EQ(files.Close(held), 0);

  // Two handles of one process share as two processes do.
  ASSERT_EQ(files.Open(path, om::kReadWrite | om::kDenyAll, held), 0);
  host::FileHandle second;
  EXPECT_EQ(files.Open(path, om::kRead | om::kDenyNone, second), host::kAccessDenied);
  ASSERT_EQ(files.Close(held), 0);
}

// Only regular files open, and no open waits: a FIFO (with or without a
// writer at its other end), a device or a directory is refused at once.
TEST_F(FilesTest, OnlyRegularFilesOpenAndNoOpenWaits) {
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
  ASSERT_EQ(mkfifo((dir + "/NODE1.RA").c_str(), 0600), 0);
  const std::string fifo = dir + "\\node1.ra";
  struct Case {
    const char* what;
    std::function<int(host::FileHandle&)> open;
  } cases[] = {
      {"read", [&](host::FileHandle& h) { return files.Open(fifo, om::kRead, h); }},
      {"read, deny-write", [&](host::FileHandle& h) { return files.Open(fifo, om::kRead | om::kDenyWrite, h); }},
      {"write", [&](host::FileHandle& h) { return files.Open(fifo, om::kWrite, h); }},
      {"read-write", [&](host::FileHandle& h) { return files.Open(fifo, om::kReadWrite, h); }},
      {"create", [&](host::FileHandle& h) { return files.Create(fifo, h); }},
      {"append", [&](host::FileHandle& h) { return files.OpenAppend(fifo, h); }},
      {"a device", [&](host::FileHandle& h) { return files.Open("/dev/null", om::kRead, h); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In a child with an alarm, so that an open that waits fails the test
    // instead of hanging it.
    EXPECT_EQ(InChild([&] {
                // The alarm's default action kills a child that hangs. It then writes no byte,
                // InChild gives 255, and the comparison fails.
                alarm(10);
                host::FileHandle h;
                int e = c.open(h);
                // A refusal must also leave the handle at kNoFile; 99 marks an error that came
                // back with some other handle, so both conditions are tested in one number.
                return e == 0 ? 0 : (h == host::kNoFile ? e : 99);
              }),
              host::kAccessDenied);
  }
  // Create and OpenAppend must not have replaced the FIFO with a regular file while refusing it.
  EXPECT_EQ(fs::status(dir + "/NODE1.RA").type(), fs::file_type::fifo);

  // A regular file is opened blocking, as before.
  Put("FILE.TXT", "abc");
  host::FileHandle h;
  ASSERT_EQ(files.Open(dir + "\\FILE.TXT", om::kRead, h), 0);
  // The handle is used directly as a Linux descriptor here. Whatever keeps an open from waiting
  // must not remain on the handle as O_NONBLOCK.
  EXPECT_EQ(fcntl(h, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(files.Close(h), 0);
}

}  // namespace
