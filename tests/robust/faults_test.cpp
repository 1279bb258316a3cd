// Faults of the whole door: the disk full or read-only when EXITINFO.BBS,
// the log or UserDoes is written (a fault-injecting file service, and real
// file systems in a private mount namespace), USERS.BBS shrinking and
// growing under the open door, and the caller's connection dropping in the
// middle of a large write to the real binary. Every end is the designed one,
// within a bounded time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/browse.h"
#include "door/credits.h"
#include "door/door_entry.h"
#include "door/search.h"
#include "door/user_file.h"
#include "kit/services/display_file.h"
#include "kit/services/language.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "tests/door/door_program_fixture.h"
#include "tests/door/door_fixture.h"
#include "tests/e2e/door_session.h"
#include "tests/kit/session/start_fixture.h"
#include "door/door_reset.h"
#include "tests/support/faulty_files.h"

namespace {

namespace fs = std::filesystem;
using door_test::ScriptClock;
using door_test::ScriptKeyboard;
using screen::RowText;

// The whole door, DoorMain through the kit's start and exit path, on a
// fixture board with a remote ANSI caller and keys typed at the local
// keyboard.
class FaultsTest : public door_test::DoorProgramTest {
 protected:

  // A remote ANSI caller, n users named "User 1" to "User n", the door's
  // configuration with the user file in the board directory.
  void MakeBoard(int users, const std::string& level = "100") {
    std::string d = "exitinfo.baud=2400\nexitinfo.statuspage=1\nlanguage.1.name=English\nlanguage.1.file=ENGLISH.RAL\n";
    for (int i = 1; i <= users; ++i) d += "users.bbs=User " + std::to_string(i) + ";Hnd;Town;1;2\n";
    ASSERT_EQ(t.Make(d), 0);
    fixture::WriteBytes(doors + "VOK_USER.CFG", t.board + "\r\n" + level + "\r\nN\r\n7\r\n-= pRIVATE =-\r\n0\r\n");
    exitInfoBefore = fixture::ReadBytes(ExitInfoPath());
  }
  // At the first wait for a key: the caller chooses EXIT (left from NEXT).
  void ExitAtFirstWait() {
    keyboard.checks.push_back([this] { keyboard.Keys("<\r"); });
  }
  std::string ExitInfoPath() const { return t.node + "/EXITINFO.BBS"; }
  std::string UsersPath() const { return t.board + "/USERS.BBS"; }
  // The image the kit wrote, or would have written, back.
  static std::string Image() { return std::string(ExitInfo.bytes.begin(), ExitInfo.bytes.end()); }
  // Rows 9 to 19 of the list, columns 5 to 60, joined by "|".
  static std::string Rows() {
    std::string s;
    for (int y = 9; y <= 19; ++y) {
      std::string r = RowText(y, 5, 60);
      r.erase(r.find_last_not_of(' ') + 1);
      s += r + "|";
    }
    return s;
  }
  // The whole local screen as one text, rows run together.
  static std::string Flat() {
    std::string s;
    for (int y = 1; y <= kScreenRows; ++y) s += RowText(y);
    return s;
  }
  // What every end leaves besides EXITINFO.BBS: the exit path ran to its
  // end, UserDoes is gone and the directory is the one the program started in.
  void ExpectRestDone() {
    EXPECT_TRUE(KitExit.HandlerDone);
    EXPECT_FALSE(fs::exists(t.board + "/UserDoes.1"));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), t.node);
  }

  std::string exitInfoBefore;
};

// --- EXITINFO.BBS, the log and UserDoes on a failing disk ------------------

TEST_F(FaultsTest, FailedExitInfoWriteLeavesTheFileAsItWasOrWhollyNew) {
  struct Case {
    const char* name;
    bool runError;       // the door ends with run-time error 106, else by EXIT
    bool openFails;      // the open for writing is refused (a read-only file)
    std::size_t after;   // else the write fails after this many bytes reached the file
  };
  const Case cases[] = {
      {"EXIT, open refused", false, true, 0},
      {"run-time error, open refused", true, true, 0},
      {"EXIT, nothing written", false, false, 0},
      {"EXIT, disk full after one byte", false, false, 1},
      {"EXIT, disk full in the middle", false, false, 1300},
      {"EXIT, disk full before the last byte", false, false, 2362},
      {"run-time error, disk full in the middle", true, false, 1300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeBoard(3, c.runError ? "lots" : "100");
    fakes::FaultyFiles files;
    if (c.openFails) files.failWriteOpensOf = "EXITINFO.BBS";
    else files.failWritesOf = "EXITINFO.BBS", files.writeFailAfter = c.after;
    host::ScopedHost<host::Files> guard(files);
    if (!c.runError) ExitAtFirstWait();
    const int code = RunDoor();
    std::string after = fixture::ReadBytes(ExitInfoPath());
    EXPECT_TRUE(after == exitInfoBefore || after == Image())
        << "EXITINFO.BBS is neither as it was nor wholly new; first changed byte "
        << std::mismatch(after.begin(), after.end(), exitInfoBefore.begin(), exitInfoBefore.end()).first -
               after.begin();
    EXPECT_EQ(after.size(), exitInfoBefore.size());
    std::string log = Log();
    if (c.openFails) {
      EXPECT_EQ(code, c.runError ? 106 : 0);
      // After the end banner, which has no line end, the message runs on
      // from row 1.
      EXPECT_NE(Flat().find("Error while opening: " + ExitInfoPath() + " (Write)"), std::string::npos) << Screen();
      EXPECT_NE(Screen().find("|Please check this out and run again."), std::string::npos) << Screen();
      EXPECT_EQ(after, exitInfoBefore);
    } else {
      // The bytes the failed write overwrote went back.
      EXPECT_EQ(after, exitInfoBefore);
      // The write's run-time error, logged; an earlier run-time error keeps its code.
      EXPECT_EQ(code, c.runError ? 106 : 101);
      EXPECT_NE(log.find("Runtime error 101 at "), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("Runtime error 106 at ") != std::string::npos, c.runError) << log;
    ExpectRestDone();
    TearDown();
  }
}

TEST_F(FaultsTest, FailedLogAndUserDoesWritesAreIgnored) {
  struct Case {
    const char* name;
    std::string creates, writes;  // the paths whose creation (or append), whose writes fail
    std::size_t after;            // bytes of a failing write that reach the file
  };
  const Case cases[] = {
      {"the log cannot be opened", "RA.LOG", "", 0},
      {"the log's disk is full", "", "RA.LOG", 0},
      {"the log's disk fills in a line", "", "RA.LOG", 10},
      {"UserDoes cannot be created", "UserDoes", "", 0},
      {"UserDoes cannot be written", "", "UserDoes", 0},
      {"neither", "RA.LOG", "UserDoes", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeBoard(3);
    fakes::FaultyFiles files;
    files.failCreatesOf = c.creates;
    files.failWritesOf = c.writes;
    files.writeFailAfter = c.after;
    host::ScopedHost<host::Files> guard(files);
    // The bar was hidden and the first page shown all the same.
    keyboard.checks.push_back([this] {
      EXPECT_EQ(RowText(9, 5, 10), "User 1");
      EXPECT_NE(link.sent.find("PaGE [1/1]"), std::string::npos);
      keyboard.Keys("<\r");
    });
    EXPECT_EQ(RunDoor(), 0);
    EXPECT_TRUE(keyboard.checks.empty());
    std::string after = fixture::ReadBytes(ExitInfoPath());
    EXPECT_EQ(after, Image());
    EXPECT_EQ(after.substr(1308, 5), "13:45");
    EXPECT_EQ(Log().find("Runtime error"), std::string::npos) << Log();
    ExpectRestDone();
    TearDown();
  }
}

// The same on real file systems, in a child process with a mount namespace
// of its own: the node or the board directory mounted read-only, or the
// node directory on a full 64 KB tmpfs. The child runs the door and leaves
// what it saw in a directory outside the mounts.
TEST_F(FaultsTest, ReadOnlyAndFullFileSystems) {
  struct Case {
    const char* name;
    std::string readOnly;  // "node" or "board" mounted read-only, or ""
    bool full;             // the node directory on a full tmpfs
    bool emptyExitInfo;    // EXITINFO.BBS of 0 bytes: its write needs space
  };
  const Case cases[] = {
      {"read-only node directory", "node", false, false},
      {"read-only board directory (the log, UserDoes)", "board", false, false},
      {"full disk, EXITINFO.BBS written in place", "", true, false},
      {"full disk, EXITINFO.BBS needing space", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeBoard(3);
    if (c.emptyExitInfo) {
      fixture::WriteBytes(ExitInfoPath(), "");
      exitInfoBefore.clear();
    }
    const std::string out = t.root + "/out/";
    fs::create_directories(out);
    ExitAtFirstWait();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
      if (!c.readOnly.empty()) {
        const std::string dir = t.root + "/" + c.readOnly;
        if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
          _exit(77);
      }
      if (c.full) {
        std::vector<std::pair<std::string, std::string>> keep;
        for (const auto& e : fs::directory_iterator(t.node))
          keep.emplace_back(e.path().string(), fixture::ReadBytes(e.path().string()));
        if (mount("tmpfs", t.node.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(77);
        for (const auto& [path, bytes] : keep) fixture::WriteBytes(path, bytes);
        int fd = open((t.node + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {}
        close(fd);
      }
      const int code = RunDoor();
      fixture::WriteBytes(out + "code", std::to_string(code));
      fixture::WriteBytes(out + "screen", Flat());
      fixture::WriteBytes(out + "EXITINFO.BBS", fixture::ReadBytes(ExitInfoPath()));
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here (needs root)";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const int code = std::stoi(fixture::ReadBytes(out + "code"));
    const std::string after = fixture::ReadBytes(out + "EXITINFO.BBS");
    const std::string log = Log();
    if (c.readOnly == "node") {
      EXPECT_EQ(code, 0);
      EXPECT_NE(fixture::ReadBytes(out + "screen").find("Error while opening: " + ExitInfoPath() + " (Write)"),
                std::string::npos);
      EXPECT_EQ(after, exitInfoBefore);
    } else if (c.emptyExitInfo) {
      EXPECT_EQ(code, 101);
      EXPECT_NE(log.find("Runtime error 101 at "), std::string::npos) << log;
      EXPECT_EQ(after, exitInfoBefore);
    } else {
      EXPECT_EQ(code, 0);
      ASSERT_EQ(after.size(), 2363u);
      EXPECT_EQ(after.substr(1308, 5), "13:45");
      EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
    }
    if (c.readOnly == "board") {
      EXPECT_EQ(log, "");  // nothing could be logged
    }
    EXPECT_FALSE(fs::exists(t.board + "/UserDoes.1"));
    TearDown();
  }
}

// --- USERS.BBS changing under the open door ---------------------------------

// The door reads USERS.BBS only up to the record count it found when it
// opened the file, and a read that comes up short ends the rows: a file cut
// short shows the records still there and empty rows after them, a file
// grown shows nothing of what was added, and neither is an error.
class UserFileChangesTest : public FaultsTest {
 protected:
  // At the next wait for a key: notes the names in rows 9 to 19 (empty rows
  // as "") and the page line, runs change, then types keys.
  void AtWait(std::string keys, std::function<void()> change = {}) {
    keyboard.checks.push_back([this, keys, change] {
      std::vector<std::string> names;
      for (int y = 9; y <= 19; ++y) {
        std::string row = RowText(y, 5, 60);
        // Only whole records or nothing: never bytes of a record cut short.
        EXPECT_TRUE(row.substr(0, 5) == "User " || row.substr(0, 5) == "Grow " || row == std::string(56, ' '))
            << "row " << y << ": " << row;
        names.push_back(row.substr(0, row.find("  ")));
      }
      screens.push_back(names);
      pageLines.push_back(RowText(20, 44, 61));
      if (change) change();
      keyboard.Keys(keys);
    });
  }
  // "User a" to "User b", then empty rows up to 11.
  static std::vector<std::string> Names(int a, int b) {
    std::vector<std::string> v;
    for (int i = a; i <= b; ++i) v.push_back("User " + std::to_string(i));
    v.resize(11);
    return v;
  }
  void Resize(std::int64_t bytes) { fs::resize_file(UsersPath(), static_cast<std::uintmax_t>(bytes)); }
  void ExpectCleanExit(int code) {
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(keyboard.checks.empty());
    EXPECT_EQ(Log().find("Runtime error"), std::string::npos) << Log();
    EXPECT_EQ(fixture::ReadBytes(ExitInfoPath()).substr(1308, 5), "13:45");
  }

  std::vector<std::vector<std::string>> screens;
  std::vector<std::string> pageLines;
};

TEST_F(UserFileChangesTest, FileCutShortBetweenPagesEndsTheRows) {
  MakeBoard(30);
  // On page 1 the file is cut to 14 records and half of one: NEXT shows
  // users 12 to 14, the next NEXT an empty page 3; then cut to nothing, TOP
  // (left three from EXIT, where the bar stands on the last page) shows an
  // empty page 1.
  AtWait("\r", [this] { Resize(14 * 1016 + 500); });
  AtWait("\r");
  AtWait("<<<\r", [this] { Resize(0); });
  AtWait("<\r");
  ExpectCleanExit(RunDoor());
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(screens[0], Names(1, 11));
  EXPECT_EQ(screens[1], Names(12, 14));
  EXPECT_EQ(pageLines[1], "-= PaGE [2/3] =-\xc4-");
  EXPECT_EQ(screens[2], Names(0, -1));
  EXPECT_EQ(pageLines[2], "-= PaGE [3/3] =-\xc4-");
  EXPECT_EQ(screens[3], Names(0, -1));
  EXPECT_EQ(pageLines[3], "-= PaGE [1/3] =-\xc4-");
}

TEST_F(UserFileChangesTest, FileCutShortInTheMiddleOfASearchEndsTheSearch) {
  MakeBoard(150);
  // The search walks the file as it is: at the prompt after its third
  // screen the file is cut to 70 records and part of one, and the search
  // ends with user 70.
  AtWait(">>>>>\r");  // SEARCH
  keyboard.checks.push_back([this] { keyboard.Type("user\r"); });
  for (int screen = 0; screen < 7; ++screen)
    AtWait("\r", screen == 2 ? std::function<void()>([this] { Resize(70 * 1016 + 300); }) : nullptr);
  AtWait("<\r");
  ExpectCleanExit(RunDoor());
  ASSERT_EQ(screens.size(), 9u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(screens[1 + i], Names(11 * i + 1, 11 * i + 11)) << i;
  EXPECT_EQ(screens[7], Names(67, 70));
}

TEST_F(UserFileChangesTest, RecordsAddedWhileOpenArePagedNotButSearched) {
  MakeBoard(12);
  // A node adds users "Grow 1" to "Grow 3" and half of a fourth while page 1
  // shows: END still shows page 2 of 2 with user 12 alone (the pages are
  // counted when the door starts), and a search for " 1" finds users 1, 10,
  // 11 and 12 and the new "Grow 1" (a search reads the file as it is), never
  // the half record.
  AtWait(">>\r", [this] {
    std::string users = fixture::ReadBytes(UsersPath());
    std::string more = users.substr(0, 3 * 1016 + 600);
    for (std::size_t at = 0; at < more.size(); at += 1016) more.replace(at + 1, 4, "Grow");
    fixture::WriteBytes(UsersPath(), users + more);
  });
  AtWait("<\r");  // from EXIT, where the bar stands on the last page, to SEARCH
  keyboard.checks.push_back([this] { keyboard.Type(" 1\r"); });
  AtWait("\r");
  AtWait("\r");  // EXIT, typed while the end of the search shows
  ExpectCleanExit(RunDoor());
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(screens[1], Names(12, 12));
  EXPECT_EQ(pageLines[1], "-= PaGE [2/2] =-\xc4-");
  EXPECT_EQ(screens[2],
            (std::vector<std::string>{"User 1", "User 10", "User 11", "User 12", "Grow 1", "", "", "", "", "", ""}));
}

// --- the caller's connection dropping in the middle of a write --------------

// The real door on a board, its caller on a socket pair whose sending side
// holds only a few kilobytes, its console on a pseudo-terminal that is read
// all the time. The caller's side is read only when asked, so that the
// door's writes fill the socket and wait.
class BusyLink {
 public:
  BusyLink(const std::string& users, const std::string& displayFile) {
    made = t.Make("language.1.name=English\nlanguage.1.file=ENGLISH.RAL\nuser.language=1\n"
                  "user.ansi=1\nuser.avatar=0\n" + users) == 0;
    const std::string doorDir = t.root + "/door";
    fs::create_directories(doorDir);
    fs::create_symlink(e2e::BinaryPath("vok_user"), doorDir + "/vok_user");
    fixture::WriteBytes(doorDir + "/VOK_USER.ANS", displayFile);
    fixture::WriteBytes(doorDir + "/VOK_USER.CFG", t.board + "\r\n100\r\nN\r\n7\r\n-= pRIVATE =-\r\n0\r\n");
    exitInfoBefore = fixture::ReadBytes(t.node + "/EXITINFO.BBS");
    int sv[2];
    if (!made || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    int small = 4096;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    caller = sv[0];
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int slave = -1;
    if (openpty(&console, &slave, nullptr, nullptr, &ws) != 0) return;
    fcntl(console, F_SETFD, FD_CLOEXEC);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      if (!v.starts_with("FOSSIL_") && !v.starts_with("DOLK_") && !v.starts_with("RA=") && !v.starts_with("TERM="))
        env.emplace_back(v);
    }
    for (const std::string& v : {std::string("TERM=xterm"), std::string("FOSSIL_COM1=fd:3"), "RA=" + t.board})
      env.push_back(v);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = doorDir + "/vok_user";
    char* argv[] = {program.data(), nullptr};
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd : {0, 1, 2}) dup2(slave, fd);
      dup2(sv[1], 3);
      if (chdir(t.node.c_str()) != 0) _exit(97);
      execve(program.c_str(), argv, envp.data());
      _exit(98);
    }
    close(slave);
    close(sv[1]);
  }
  ~BusyLink() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (int fd : {caller, console})
      if (fd >= 0) close(fd);
  }

  // Reads the console, and the caller's side when asked, for ms milliseconds.
  void Pump(int ms, bool readCaller) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      pollfd p[2] = {{console, POLLIN, 0}, {readCaller ? caller : -1, POLLIN, 0}};
      if (poll(p, 2, 10) <= 0) continue;
      char buf[8192];
      if (p[0].revents & POLLIN) (void)!read(console, buf, sizeof buf);
      if (p[1].revents & POLLIN) {
        ssize_t r = read(caller, buf, sizeof buf);
        if (r > 0) sent.append(buf, static_cast<std::size_t>(r));
      }
    } while (std::chrono::steady_clock::now() < end);
  }
  bool CallerGot(const std::string& text, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (sent.find(text) != std::string::npos) return true;
      Pump(50, true);
    }
    return false;
  }
  void Type(std::string_view bytes) { (void)!write(caller, bytes.data(), bytes.size()); }
  bool Running() { return pid > 0 && waitpid(pid, &status, WNOHANG) == 0; }
  // The caller goes; the door's exit code, or -1 when it did not end within
  // ms milliseconds.
  int HangUpAndWait(int ms) {
    close(caller);
    caller = -1;
    for (int waited = 0; waited < ms; waited += 20) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      Pump(20, false);
    }
    return -1;
  }

  fixture::TempBoard t;
  bool made = false;
  std::string exitInfoBefore, sent;
  pid_t pid = -1;
  int status = 0, caller = -1, console = -1;
};

TEST(CarrierLostTest, CallerGoingInTheMiddleOfAWriteEndsTheSession) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  // A display file of about a megabyte with no line end (no paging), and a
  // board of 2000 users for the search screens.
  std::string huge;
  while (huge.size() < (1u << 20)) huge += "\x1b[5;5HA long display file being sent to the caller. ";
  std::string many;
  for (int i = 1; i <= 2000; ++i) many += "users.bbs=User " + std::to_string(i) + ";Hnd;Town;1;2\n";
  struct Case { const char* what; bool search; } cases[] = {
      {"during a large display file", false}, {"during the search screens", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusyLink s(c.search ? many : "users.bbs=Ann Lee;Annie;Oslo;1;2\n", c.search ? fixture::ReadBytes(std::string(DOLK_SOURCE_DIR) + "/door/art/VOK_USER.ANS") : huge);
    ASSERT_TRUE(s.made);
    ASSERT_GE(s.caller, 0);
    if (c.search) {
      ASSERT_TRUE(s.CallerGot("PaGE [1/", 8000));
      // SEARCH, every user, and Enter for each of the screens of matches,
      // typed ahead; from here nothing the door sends is read.
      s.Type("\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\ruser\r" + std::string(200, '\r'));
    } else {
      ASSERT_TRUE(s.CallerGot("A long display file", 8000)) << s.sent.size() << ": " << s.sent.substr(0, 300);
    }
    s.Pump(500, false);
    ASSERT_TRUE(s.Running()) << "the door ended before the caller went";
    auto start = std::chrono::steady_clock::now();
    const int code = s.HangUpAndWait(10000);
    EXPECT_EQ(code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    std::string log = fixture::ReadBytes(s.t.board + "/RA.LOG");
    EXPECT_NE(log.find("Carrier lost.\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
    std::string after = fixture::ReadBytes(s.t.node + "/EXITINFO.BBS");
    EXPECT_EQ(e2e::UntouchedDifferences(s.exitInfoBefore, after), "");
    EXPECT_NE(after.substr(1307, 6), s.exitInfoBefore.substr(1307, 6)) << "EXITINFO.BBS was not written back";
    EXPECT_FALSE(fs::exists(s.t.board + "/UserDoes.1"));
  }
}

}  // namespace
