// The sysop monitor against the real door: vok_user runs in a child process
// on a fixture board with a caller on a socket pair, and monitors attach to
// the node's socket through the tool's own procedures. Every wait is bounded;
// a door that hangs fails the test and is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/monitor_client.h"
#include "tests/monitor_e2e/monitor_tool.h"
#include "tests/support/board_fixture.h"
#if DOLK_HAVE_VTERM
#include "tests/e2e/screens.h"
#include "tests/support/vterm_screen.h"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 5000;  // the longest any one step may take

// A remote ANSI caller at 2400 baud on COM1, and a short user file.
constexpr std::string_view kBoard =
    "exitinfo.baud=2400\n"
    "exitinfo.timelimit=60\n"
    "exitinfo.statuspage=1\n"
    "config.multinode=0\n"
    "user.name=Wanda Caller\n"
    "user.handle=Wanderer\n"
    "user.location=Harbour City\n"
    "user.security=20\n"
    "user.ansi=1\n"
    "user.screenlength=24\n"
    "language.1.name=English\n"
    "language.1.file=ENGLISH.RAL\n"
    "users.bbs=Marta Kowalczyk;Pixel Witch;Lakeside;38;1204;50;555-0142;;12 Elm St;Lakeside;;04-11-94;03-15-96;02-28-71;2\n"
    "users.bbs=Kenji Watanabe;Blue Phosphor;Eastport;905;1533;100;555-0168;555-0169;88 Hill Rd;Eastport;;12-24-93;03-17-96;01-30-68;1\n"
    "users.bbs=Priya Raman;Quicksort;Northgate;67;845;50;555-0181;555-0182;4 College Lane;Northgate;;08-08-94;03-16-96;06-21-74;2\n";

const std::uint8_t kF2[] = {0, 0x3C};
const std::uint8_t kRight[] = {0, 0x4D};

// The text of row y (1-based) of a 4000-byte screen.
std::string RowText(const std::uint8_t* cells, int y) {
  std::string s;
  for (int x = 0; x < 80; ++x) s.push_back(static_cast<char>(cells[(y - 1) * 160 + x * 2]));
  return s;
}

std::string ScreenText(const std::uint8_t* cells) {
  std::string s;
  for (int y = 1; y <= 25; ++y) s += RowText(cells, y) + "\n";
  return s;
}

// Where two screens differ: the first few cells, with both sides' bytes.
std::string CellDifferences(const std::uint8_t* a, const std::uint8_t* b) {
  std::string s;
  int shown = 0;
  for (int i = 0; i < 4000 && shown < 8; i += 2) {
    if (a[i] == b[i] && a[i + 1] == b[i + 1]) continue;
    char line[96];
    std::snprintf(line, sizeof line, "  (%d,%d): %02X/%02X vs %02X/%02X\n", i / 2 % 80 + 1, i / 160 + 1, a[i],
                  a[i + 1], b[i], b[i + 1]);
    s += line;
    ++shown;
  }
  return s;
}

class MonitorE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(board.Make(std::string(kBoard)), 0) << fixture::ReadBytes(board.root + "/make_board.err");
    std::string bin = DOLK_BINARY_DIR;
    door = board.root + "/door";
    fs::create_directories(door);
    fs::copy_file(bin + "/vok_user", door + "/vok_user");
    for (const char* ext : {"ANS", "AVT", "ASC"})
      fs::copy_file(bin + "/VOK_USER." + ext, door + "/VOK_USER." + ext);
    // User file directory, private level, handles, list colour, hidden text,
    // list style 0 (no animation: the screen stands still while the door
    // waits for a key, so a capture can be compared cell for cell).
    fixture::WriteBytes(door + "/VOK_USER.CFG",
                        board.board + "\r\n100\r\nN\r\n7\r\n-= pRIVATE =-\r\n0\r\n");
    socketPath = board.node + "/dolk-monitor-1.sock";  // the board's node 1
    capturePath = board.root + "/screen.bin";
  }

  void TearDown() override { StopDoor(); }

  // Kills a door still running and closes the caller's line.
  void StopDoor() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
    if (caller >= 0) close(caller);
    caller = -1;
    callerBytes.clear();
  }

  // Starts the door with the caller on one end of a socket pair, its own
  // standard input and output on /dev/null.
  void StartDoor() {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int line = sv[1];
      if (fcntl(line, F_SETFD, 0) != 0) _exit(97);  // the board leaves the line open
      if (chdir(board.node.c_str()) != 0) _exit(99);
      int devnull = open("/dev/null", O_RDWR);
      int err = open((board.root + "/door.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(err, 2);
      setenv("RA", board.board.c_str(), 1);
      setenv("FOSSIL_COM1", ("fd:" + std::to_string(line)).c_str(), 1);
      setenv("DOLK_SCREEN_FILE", capturePath.c_str(), 1);
      unsetenv("DOLK_MONITOR_SOCKET");
      std::string exe = door + "/vok_user";
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
    close(sv[1]);
    caller = sv[0];
  }

  // Takes what the door sent the caller so far, without blocking.
  void DrainCaller() {
    if (caller < 0) return;
    char buf[8192];
    ssize_t n;
    while ((n = recv(caller, buf, sizeof buf, MSG_DONTWAIT)) > 0) callerBytes.append(buf, n);
  }

  void SendFromCaller(std::string_view bytes) {
    ASSERT_EQ(send(caller, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }

  // Keeps the caller drained and the monitors receiving until done() or the
  // timeout; done()'s last answer.
  bool PumpUntil(const std::function<bool()>& done, int ms = kWaitMs,
                 std::initializer_list<host::MonitorConnection*> monitors = {}) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      DrainCaller();
      for (auto* m : monitors) host::MonitorReceive(*m);
      if (done()) return true;
      if (Clock::now() >= end) return false;
      pollfd p[4];
      nfds_t n = 0;
      if (caller >= 0) p[n++] = pollfd{caller, POLLIN, 0};
      for (auto* m : monitors)
        if (m->fd >= 0 && n < 4) p[n++] = pollfd{m->fd, POLLIN, 0};
      poll(p, n, 10);
    }
  }

  // Attaches m through the tool's own connect once the door serves its
  // socket, and waits for the first screen.
  void Attach(host::MonitorConnection& m) {
    std::string error;
    bool connected = PumpUntil([&] { return host::MonitorConnect(m, socketPath, error); });
    ASSERT_TRUE(connected) << error << "\n" << fixture::ReadBytes(board.root + "/door.err");
    ASSERT_TRUE(PumpUntil([&] { return m.haveScreen; }, kWaitMs, {&m}));
  }

  // The door started, and its first page seen through the monitor socket.
  void StartDoorAndWatch(host::MonitorConnection& m) {
    StartDoor();
    Attach(m);
    ASSERT_TRUE(MonitorShows(m, "Marta Kowalczyk"));
  }

  // Waits until the monitor shows text anywhere on the screen.
  ::testing::AssertionResult MonitorShows(host::MonitorConnection& m, const std::string& text) {
    if (PumpUntil([&] { return ScreenText(m.cells.data()).find(text) != std::string::npos; }, kWaitMs, {&m}))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << text << "\" on\n" << ScreenText(m.cells.data());
  }

  // The door's own capture of its local screen, asked for with SIGUSR1.
  std::string Capture() {
    fs::remove(capturePath);
    if (kill(pid, SIGUSR1) != 0) return "";
    std::error_code ec;
    PumpUntil([&] { return fs::file_size(capturePath, ec) == 4000; });
    return fixture::ReadBytes(capturePath);
  }

  // The monitor's screen equals the door's local screen once the door waits
  // again and the monitor has taken what was sent.
  ::testing::AssertionResult MonitorMatchesLocalScreen(host::MonitorConnection& m) {
    std::string local;
    bool same = PumpUntil(
        [&] {
          local = Capture();
          if (local.size() != 4000) return false;
          PumpUntil([] { return false; }, 100, {&m});
          return std::memcmp(local.data(), m.cells.data(), 4000) == 0;
        },
        kWaitMs);
    if (same) return ::testing::AssertionSuccess();
    if (local.size() == 4000)
      return ::testing::AssertionFailure()
             << "cells (local vs monitor):\n"
             << CellDifferences(reinterpret_cast<const std::uint8_t*>(local.data()), m.cells.data());
    return ::testing::AssertionFailure() << "local screen\n"
                                         << ScreenText(reinterpret_cast<const std::uint8_t*>(local.data()))
                                         << "monitor\n" << ScreenText(m.cells.data());
  }

  // Waits for the door to end; its exit status, or -1 when it did not.
  int WaitForExit() {
    int status = 0;
    bool ended = PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The tool as the sysop runs it, `monitor NODE_DIR`, on a pseudo-terminal
  // of rows x cols; master gets the terminal's other side.
  pid_t StartTool(int rows, int cols, int& master) {
    return monitor_test::StartMonitor({board.node}, rows, cols, master);
  }
  static void ReadTool(int master, std::string& shown) { monitor_test::ReadMonitor(master, shown); }

  // Ctrl-] at the tool, and its end (it is killed when it does not end);
  // whether it ended by itself, with its status in status.
  bool DetachTool(pid_t tool, int master, std::string& shown, host::MonitorConnection& m, int& status) {
    if (write(master, "\x1d", 1) != 1) ADD_FAILURE() << "Ctrl-] not written";
    bool ended = PumpUntil([&] { ReadTool(master, shown); return waitpid(tool, &status, WNOHANG) == tool; },
                           kWaitMs, {&m});
    if (!ended) {
      kill(tool, SIGKILL);
      waitpid(tool, &status, 0);
    }
    close(master);
    return ended;
  }

  bool SocketExists() const {
    struct stat st{};
    return lstat(socketPath.c_str(), &st) == 0;
  }

  fixture::TempBoard board;
  std::string door, socketPath, capturePath;
  pid_t pid = -1;
  int caller = -1;           // the caller's end of the line
  std::string callerBytes;   // everything the caller received
};

TEST_F(MonitorE2eTest, MonitorShowsTheLocalScreenAndF2BringsPageTwo) {
  host::MonitorConnection m;
  ASSERT_NO_FATAL_FAILURE(StartDoorAndWatch(m));
  EXPECT_TRUE(MonitorMatchesLocalScreen(m));
#if DOLK_HAVE_VTERM
  {
    // The caller sees what the sysop sees.
    SCOPED_TRACE("caller's screen");
    vterm_screen::AnsiTerminal callerScreen;
    callerScreen.Feed(callerBytes);
    std::string differences;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        vterm_screen::PcCell c = callerScreen.At(x, y);
        const std::uint8_t* cell = &m.cells[(y - 1) * 160 + (x - 1) * 2];
        if ((c.ch != cell[0] || c.attr != cell[1]) && differences.size() < 400)
          differences += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
      }
    EXPECT_EQ(differences, "");
  }
#endif

  ASSERT_TRUE(host::MonitorSendKeys(m, kF2, sizeof kF2));
  EXPECT_TRUE(PumpUntil(
      [&] {
        return RowText(m.cells.data(), 24).find("Voice#:") != std::string::npos &&
               RowText(m.cells.data(), 25).find("Times Called") != std::string::npos;
      },
      kWaitMs, {&m}))
      << ScreenText(m.cells.data());
  EXPECT_TRUE(MonitorMatchesLocalScreen(m));
  EXPECT_EQ(callerBytes.find("Voice#:"), std::string::npos);  // the bar never reaches the caller
}

// The tool as the sysop runs it, `monitor NODE_DIR`, on a pseudo-terminal:
// it draws the door's screen, its F2 switches the door's status bar, and
// Ctrl-] leaves the session running.
TEST_F(MonitorE2eTest, TheToolWatchesTheNodeByItsDirectory) {
  host::MonitorConnection m;  // the test's own view of the door's screen
  ASSERT_NO_FATAL_FAILURE(StartDoorAndWatch(m));
  int master = -1;
  pid_t tool = StartTool(26, 80, master);
  ASSERT_GE(tool, 0);
  std::string shown;
  auto readTool = [&] { ReadTool(master, shown); };
  auto toolShows = [&](const char* text) {
    return PumpUntil([&] { readTool(); return shown.find(text) != std::string::npos; }, kWaitMs, {&m});
  };
  EXPECT_TRUE(toolShows("Marta Kowalczyk")) << shown;
  EXPECT_TRUE(toolShows("Ctrl-] detaches"));
  ASSERT_EQ(write(master, "\x1bOQ", 3), 3);  // F2 at the sysop's terminal
  EXPECT_TRUE(PumpUntil([&] { readTool(); return RowText(m.cells.data(), 24).find("Voice#:") != std::string::npos; },
                        kWaitMs, {&m}));
  EXPECT_TRUE(toolShows("Times Called"));
  int status = -1;
  ASSERT_TRUE(DetachTool(tool, master, shown, m, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);  // the door goes on
  EXPECT_TRUE(MonitorMatchesLocalScreen(m));
}

#if DOLK_HAVE_VTERM
// The tool in a terminal of 80x24, then resized to 100x30 and back: every
// row it draws is the node's row in its place (none scrolled or written over
// another); at 80x24 its last row is the notice of the size needed and there
// is no help line, at 100x30 the help line is on row 26 and nothing is drawn
// beside the screen.
TEST_F(MonitorE2eTest, TheToolShowsEveryRowInItsPlaceAtEverySize) {
  host::MonitorConnection m;
  ASSERT_NO_FATAL_FAILURE(StartDoorAndWatch(m));
  int master = -1;
  pid_t tool = StartTool(24, 80, master);
  ASSERT_GE(tool, 0);
  std::string shown;
  auto readTool = [&] { ReadTool(master, shown); };
  struct Size { int rows, cols; } sizes[] = {{24, 80}, {30, 100}, {24, 80}};
  for (std::size_t k = 0; k < std::size(sizes); ++k) {
    const Size sz = sizes[k];
    SCOPED_TRACE(std::to_string(sz.cols) + "x" + std::to_string(sz.rows));
    if (k > 0) {
      winsize ws{};
      ws.ws_row = static_cast<unsigned short>(sz.rows);
      ws.ws_col = static_cast<unsigned short>(sz.cols);
      PumpUntil([&] { readTool(); return false; }, 200, {&m});
      shown.clear();
      ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);  // SIGWINCH to the tool
    }
    // Everything drawn since the (re)draw began with its clear.
    e2e::DrawnTerminal term(sz.rows, sz.cols);
    const int rowsShown = sz.rows < 25 ? sz.rows - 1 : 25;
    auto matches = [&] {
      readTool();
      std::size_t clear = shown.rfind("\x1b[2J");
      if (clear == std::string::npos) return false;
      e2e::DrawnTerminal t(sz.rows, sz.cols);
      t.Feed(shown.substr(clear));
      for (int y = 1; y <= rowsShown; ++y)
        if (t.Row(y).substr(0, 80) != RowText(m.cells.data(), y)) return false;
      return sz.rows < 26 || t.Row(26).find("Ctrl-] detaches") != std::string::npos;
    };
    ASSERT_TRUE(PumpUntil(matches, kWaitMs, {&m})) << shown;
    term.Feed(shown.substr(shown.rfind("\x1b[2J")));
    for (int y = 1; y <= sz.rows; ++y) {
      std::string row = term.Row(y);
      if (y <= rowsShown) {
        EXPECT_EQ(row.substr(80), std::string(static_cast<std::size_t>(sz.cols - 80), ' ')) << "row " << y;
      } else if (sz.rows < 25) {
        EXPECT_TRUE(row.starts_with(" This screen needs 80x25; the terminal is 80x24.")) << row;
      } else if (y != 26) {
        EXPECT_EQ(row, std::string(static_cast<std::size_t>(sz.cols), ' ')) << "row " << y;
      }
    }
  }
  int status = -1;
  EXPECT_TRUE(DetachTool(tool, master, shown, m, status));
}
#endif

TEST_F(MonitorE2eTest, APeerOfAnotherUserIsRefusedAndTheDoorGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  StartDoor();
  host::MonitorConnection m;
  Attach(m);
  // Open the way through the file system so that only the door's own check
  // stands between the peer and the screen.
  for (const std::string& d : {board.root, board.node}) ASSERT_EQ(chmod(d.c_str(), 0755), 0);
  ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
  pid_t peer = fork();
  ASSERT_GE(peer, 0);
  if (peer == 0) {
    if (setuid(65534) != 0) _exit(3);
    host::MonitorConnection c;
    std::string error;
    if (!host::MonitorConnect(c, socketPath, error)) _exit(2);  // a root door is fine to attach to
    bool open = true;
    for (int i = 0; i < 300 && open && !c.haveScreen; ++i) open = host::MonitorWaitAndReceive(c, 10);
    _exit(!open && !c.haveScreen ? 0 : 1);  // 0: closed without a screen
  }
  int status = -1;
  bool ended = PumpUntil([&] { return waitpid(peer, &status, WNOHANG) == peer; }, kWaitMs, {&m});
  if (!ended) {
    kill(peer, SIGKILL);
    waitpid(peer, &status, 0);
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The sysop's monitor still follows the door.
  SendFromCaller("\x1b[C");
  EXPECT_TRUE(MonitorMatchesLocalScreen(m));
}

TEST_F(MonitorE2eTest, AMonitorThatVanishesLeavesTheCallerServed) {
  host::MonitorConnection gone;
  ASSERT_NO_FATAL_FAILURE(StartDoorAndWatch(gone));
  // Keys that redraw, then a reset while their output is still unread.
  ASSERT_TRUE(host::MonitorSendKeys(gone, kRight, sizeof kRight));
  ASSERT_TRUE(host::MonitorSendKeys(gone, kF2, sizeof kF2));
  linger l{1, 0};
  ASSERT_EQ(setsockopt(gone.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l), 0);
  host::MonitorClose(gone);

  // The caller goes on: a key from the line is answered on the line.
  PumpUntil([] { return false; }, 200);
  std::size_t before = callerBytes.size();
  SendFromCaller("\x1b[C");
  EXPECT_TRUE(PumpUntil([&] { return callerBytes.size() > before; }));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);  // still running

  host::MonitorConnection again;
  Attach(again);
  EXPECT_TRUE(MonitorMatchesLocalScreen(again));
}

TEST_F(MonitorE2eTest, TheSocketIsGoneWhenTheDoorEnds) {
  struct Case {
    const char* name;
    bool hangUp;  // the caller's line closes instead of choosing EXIT
  } cases[] = {{"EXIT", false}, {"hang-up", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    StopDoor();
    ASSERT_EQ(board.Make(std::string(kBoard)), 0);  // the board's drop files as at the first call
    host::MonitorConnection m;
    ASSERT_NO_FATAL_FAILURE(StartDoorAndWatch(m));
    ASSERT_TRUE(SocketExists());
    if (k.hangUp) {
      close(caller);
      caller = -1;
    } else {
      SendFromCaller("\x1b[D\r");  // left to EXIT from the first page, then Enter
    }
    EXPECT_EQ(WaitForExit(), 0) << fixture::ReadBytes(board.root + "/door.err");
    EXPECT_FALSE(SocketExists());
    EXPECT_TRUE(PumpUntil([&] { return !host::MonitorReceive(m); }));  // the monitor sees the end
    if (!k.hangUp) {
      EXPECT_NE(callerBytes.find("USERLIST V0.5"), std::string::npos);
    }
    host::MonitorClose(m);
  }
}

}  // namespace
