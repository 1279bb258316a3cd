// A door run the way a board runs one: a board made by the fixture tool, the
// real door binary started in the node directory with the board's
// environment, the caller on a socket pair or a pseudo-terminal, and the
// sysop's console on a second pseudo-terminal. Both sides are typed on and
// read: the caller's screen through a decoder of the caller's emulation, the
// local screen from the exact capture (SIGUSR1) and from the drawn terminal.
//
// Every wait is bounded; the child is killed when the session object goes.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/screens.h"
#include "tests/support/board_fixture.h"

namespace e2e {

namespace fs = std::filesystem;

// How the caller reaches the door.
enum class Link : std::uint8_t {
  kTelnet,  // a socket pair, FOSSIL_COM1=telnet:fd:3
  kTelnetUtf8,  // the same with UTF-8 on the wire, FOSSIL_COM1=utf8:telnet:fd:3
  kSocket,  // a socket pair, FOSSIL_COM1=fd:3
  kTcp,     // a loopback TCP connection the door inherits, FOSSIL_COM1=fd:3
  kPty,     // a pseudo-terminal, FOSSIL_COM1=/dev/pts/N
  kLocal,   // no caller: a local session (the board wrote baud 0)
};

// What the caller's terminal speaks.
enum class Emulation : std::uint8_t { kAnsi, kAvatar, kPlain };

inline std::string BinaryPath(const std::string& name) { return std::string(DOLK_BINARY_DIR) + "/" + name; }
inline bool HaveBinary(const std::string& name) { return access(BinaryPath(name).c_str(), X_OK) == 0; }

// The kit's own minimal door (test_door, or kit_test_door), for the kit's
// ends of session when the user list is not built.
inline std::string KitTestDoor() { return HaveBinary("kit_test_door") ? "kit_test_door" : "test_door"; }

// The caller's record and terminal as make_board description lines.
inline std::string CallerLines(Emulation e) {
  switch (e) {
    case Emulation::kAnsi: return "user.ansi=1\nuser.avatar=0\n";
    case Emulation::kAvatar: return "user.ansi=0\nuser.avatar=1\n";
    case Emulation::kPlain: return "user.ansi=0\nuser.avatar=0\n";
  }
  return {};
}

struct SessionOptions {
  std::string binary = "vok_user";   // a file of the build directory
  Link link = Link::kTelnet;
  Emulation emulation = Emulation::kAnsi;
  std::string board;                 // make_board description, after the caller lines
  std::vector<std::string> config;   // VOK_USER.CFG lines (BbsPath first; "" is the board dir,
                                     // and "{board}" in front of a line stands for it)
  bool setRa = true;                 // RA names the board directory
  int tickScale = 0;                 // DOLK_TICK_SCALE, 0 for none
  bool startChild = true;            // false: only the board is made
  int sysopRows = kRows, sysopCols = kCols;  // the sysop's terminal's size
  std::string installedPrefix;       // the door from an installation (PREFIX/bin and
                                     //   PREFIX/share/vok_user) instead of the build
  // Runs with the board directory once the board is made, before the door
  // starts (to put another board's user base there, say).
  std::function<void(const std::string& boardDir)> prepareBoard;
  // Runs on the whole made board, the door's directory installed, before the
  // door starts (files planted or replaced anywhere).
  std::function<void(const fixture::TempBoard&)> prepare;
  int socketBuffer = 0;              // > 0: both ends of a socket link buffer this little (TCP:
                                     //   the caller's receive buffer only)
  std::vector<std::string> env;      // more of the board's environment ("FOSSIL_STALL_SECONDS=3")
  int pendingSignal = 0;             // > 0: the door starts with this signal blocked and pending,
                                     //   as one sent before its handlers were in place
};

using Clock = std::chrono::steady_clock;

class DoorSession {
 public:
  explicit DoorSession(SessionOptions o) : opt_(std::move(o)), drawn_(opt_.sysopRows, opt_.sysopCols) {
    doorDir_ = t_.root + "/door";
    fs::create_directories(doorDir_);
    // A board has its language installed; without one the kit waits to
    // show its warnings.
    std::string desc = "language.1.name=English\nlanguage.1.file=ENGLISH.RAL\nuser.language=1\n" +
                       (opt_.link == Link::kLocal ? std::string("exitinfo.baud=0\n") : std::string()) +
                       CallerLines(opt_.emulation) + opt_.board;
    made_ = t_.Make(desc) == 0;
    if (!made_) return;
    if (opt_.prepareBoard) opt_.prepareBoard(t_.board);
    InstallDoor();
    exitInfoBefore_ = fixture::ReadBytes(ExitInfoPath());
    userOnBefore_ = fixture::ReadBytes(t_.board + "/USERON.BBS");
    if (opt_.prepare) opt_.prepare(t_);
    if (opt_.startChild) Start();
  }

  ~DoorSession() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {localFd_, callerFd_})
      if (fd >= 0) close(fd);
  }
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  bool Made() const { return made_; }
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Root() const { return t_.root; }
  const std::string& Node() const { return t_.node; }
  const std::string& Board() const { return t_.board; }
  std::string ExitInfoPath() const { return t_.node + "/EXITINFO.BBS"; }
  std::string CapturePath() const { return t_.root + "/screen.bin"; }
  const std::string& ExitInfoBefore() const { return exitInfoBefore_; }
  const std::string& UserOnBefore() const { return userOnBefore_; }
  std::string Log() const { return fixture::ReadBytes(t_.board + "/RA.LOG"); }

  // --- typing ---------------------------------------------------------------

  // Bytes as the caller's terminal sends them (ESC [ C for the right key).
  void CallerTypes(std::string_view bytes) { WriteAll(callerFd_, bytes); }
  // Bytes as the sysop's terminal sends them (ESC O P for F1).
  void SysopTypes(std::string_view bytes) { WriteAll(localFd_, bytes); }
  // Enter as a telnet client sends it (CR LF), or a plain CR elsewhere.
  void CallerEnter() { CallerTypes(Telnet() ? "\r\n" : "\r"); }
  void CallerRight(int n = 1) { for (int i = 0; i < n; ++i) CallerTypes("\x1b[C"); }
  // Entry n of the bar (1 NEXT ... 7 EXIT) from the first, then Enter.
  void CallerChooses(int n) {
    CallerRight(n - 1);
    CallerEnter();
  }
  void CallerLeft(int n = 1) { for (int i = 0; i < n; ++i) CallerTypes("\x1b[D"); }

  // While off, Pump leaves the caller's side unread: a caller who stops
  // reading (the local side is still read).
  void ReadCaller(bool on) { readCaller_ = on; }
  // Takes at most n of the bytes sent to the caller, as a slow reader does;
  // how many came.
  std::size_t CallerReadSome(std::size_t n) {
    pollfd p{callerFd_, POLLIN, 0};
    if (callerFd_ < 0 || poll(&p, 1, 0) <= 0) return 0;
    std::string buf(n, '\0');
    ssize_t r = read(callerFd_, buf.data(), n);
    if (r <= 0) return 0;
    FeedCaller(std::string_view(buf.data(), static_cast<std::size_t>(r)));
    return static_cast<std::size_t>(r);
  }

  // True once the caller's end has read the end of the connection: nothing
  // holds the door's end open any more.
  bool CallerEnded() const { return callerEnded_; }

  // The caller goes: the link's far end is closed.
  void HangUp() {
    if (callerFd_ >= 0) close(callerFd_);
    callerFd_ = -1;
  }

  // --- reading --------------------------------------------------------------

  // Reads whatever both sides have sent within ms milliseconds; true when
  // anything came.
  bool Pump(int ms) {
    pollfd p[2];
    int n = 0;
    if (localFd_ >= 0) p[n++] = {localFd_, POLLIN, 0};
    if (callerFd_ >= 0 && readCaller_) p[n++] = {callerFd_, POLLIN, 0};
    if (n == 0) {
      usleep(static_cast<useconds_t>(ms) * 1000);
      return false;
    }
    if (poll(p, static_cast<nfds_t>(n), ms) <= 0) return false;
    bool got = false;
    for (int i = 0; i < n; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      ssize_t r = read(p[i].fd, buf, sizeof buf);
      if (r == 0 && p[i].fd == callerFd_) callerEnded_ = true;
      if (r <= 0) continue;
      got = true;
      std::string_view bytes(buf, static_cast<std::size_t>(r));
      if (p[i].fd == localFd_) {
        localRaw_.append(bytes);
        drawn_.Feed(bytes);
      } else {
        FeedCaller(bytes);
      }
    }
    return got;
  }

  // Pumps until pred holds or ms milliseconds have passed; pred's last value.
  bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (Clock::now() >= end) return false;
      Pump(20);
      ReapIfExited();
    }
    return true;
  }

  // Pumps until neither side has sent anything for quietMs (at most ms).
  void Settle(int quietMs = 200, int ms = 3000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    auto quietSince = Clock::now();
    while (Clock::now() < end) {
      if (Pump(20)) quietSince = Clock::now();
      else if (Clock::now() - quietSince >= std::chrono::milliseconds(quietMs)) return;
    }
  }

  // The caller's screen as the caller's terminal shows it.
  PcScreen Caller() const {
    if (opt_.link == Link::kTelnetUtf8) return utf8Caller_.Screen();
    return opt_.emulation == Emulation::kAvatar ? ScreenOf(avatar_) : ScreenOf(ansi_);
  }
  // Every byte the caller's terminal received (telnet commands taken out;
  // UTF-8 as it came when the wire carries UTF-8).
  const std::string& CallerBytes() const { return callerRaw_; }
  bool CallerSawTelnet() const { return telnet_.SawCommands(); }
  // The sysop's terminal as drawn (its top left 80x25 cells), and any row of it.
  PcScreen Drawn() const { return drawn_.Screen(); }
  std::string DrawnRow(int y) const { return drawn_.Row(y); }
  const std::string& DrawnBytes() const { return localRaw_; }

  bool CallerShows(std::string_view text, int ms = 5000) {
    return WaitFor([&] { return Caller().Shows(text); }, ms);
  }
  bool DrawnShows(std::string_view text, int ms = 5000) {
    return WaitFor([&] { return Drawn().Shows(text); }, ms);
  }

  // The exact local screen: asks for a capture with SIGUSR1 and waits for
  // the file to be written afresh.
  std::optional<PcScreen> Capture(int ms = 3000) {
    if (pid_ <= 0) return ReadCapture();
    std::error_code ec;
    fs::remove(CapturePath(), ec);
    kill(pid_, SIGUSR1);
    if (!WaitFor([&] { return fs::exists(CapturePath()) && fs::file_size(CapturePath(), ec) == 4000; }, ms))
      return std::nullopt;
    return ReadCapture();
  }
  // The capture file as it stands (the last one the door wrote, at exit).
  std::optional<PcScreen> ReadCapture() const {
    std::string b = fixture::ReadBytes(CapturePath());
    if (b.size() != 4000) return std::nullopt;
    PcScreen s;
    std::memcpy(s.cells.data(), b.data(), 4000);
    return s;
  }

  // Waits for the door to end; its exit code, or -1 when it did not end in
  // time (it is killed then) or ended by a signal.
  // The processor time the door used, in seconds, once it has ended by
  // itself (WaitExit).
  double CpuSeconds() const {
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(usage_.ru_utime) + s(usage_.ru_stime);
  }

  int WaitExit(int ms = 5000) {
    if (pid_ > 0) WaitFor([&] { return pid_ <= 0; }, ms);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      status_ = -1;
    }
    Pump(0);
    if (status_ >= 0 && WIFSIGNALED(status_))
      ADD_FAILURE() << "the door died of signal " << WTERMSIG(status_) << "\n" << Drawn().Text();
    return status_ >= 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  void Signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
  }

 private:
  void InstallDoor() {
    // The program's directory: the door (a link to the built binary, so that
    // the kit finds its files beside it), its display files, its configuration.
    if (!opt_.installedPrefix.empty()) {
      // As a sysop sets up an installed door: a link to the program, copies
      // of its display files.
      fs::create_symlink(opt_.installedPrefix + "/bin/" + opt_.binary, doorDir_ + "/" + opt_.binary);
      for (const char* ext : {"ANS", "AVT", "ASC"})
        fs::copy_file(opt_.installedPrefix + "/share/vok_user/VOK_USER." + ext, doorDir_ + "/VOK_USER." + ext);
    } else {
      fs::create_symlink(BinaryPath(opt_.binary), doorDir_ + "/" + opt_.binary);
      for (const char* ext : {"ANS", "AVT", "ASC"}) {
        std::string name = std::string("VOK_USER.") + ext;
        for (const std::string& from : {BinaryPath(name), std::string(DOLK_SOURCE_DIR) + "/door/art/" + name})
          if (fs::exists(from)) {
            fs::create_symlink(from, doorDir_ + "/" + name);
            break;
          }
      }
    }
    if (!opt_.config.empty()) {
      std::string cfg;
      for (std::size_t i = 0; i < opt_.config.size(); ++i) {
        std::string line = i == 0 && opt_.config[0].empty() ? t_.board : opt_.config[i];
        if (line.starts_with("{board}")) line = t_.board + line.substr(7);
        cfg += line + "\r\n";
      }
      fixture::WriteBytes(doorDir_ + "/VOK_USER.CFG", cfg);
    }
  }

  void Start() {
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kCols;
    winsize sysop{};
    sysop.ws_row = static_cast<unsigned short>(opt_.sysopRows);
    sysop.ws_col = static_cast<unsigned short>(opt_.sysopCols);
    int localSlave = -1, callerChild = -1;
    if (openpty(&localFd_, &localSlave, nullptr, nullptr, &sysop) != 0) return;
    fcntl(localFd_, F_SETFD, FD_CLOEXEC);
    fcntl(localSlave, F_SETFD, FD_CLOEXEC);
    std::string fossil;
    if (opt_.link == Link::kTelnet || opt_.link == Link::kTelnetUtf8 || opt_.link == Link::kSocket) {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
      callerFd_ = sv[0];
      callerChild = sv[1];
      if (opt_.socketBuffer > 0) {
        setsockopt(callerChild, SOL_SOCKET, SO_SNDBUF, &opt_.socketBuffer, sizeof opt_.socketBuffer);
        setsockopt(callerFd_, SOL_SOCKET, SO_RCVBUF, &opt_.socketBuffer, sizeof opt_.socketBuffer);
      }
      fossil = opt_.link == Link::kTelnet ? "telnet:fd:3" : opt_.link == Link::kTelnetUtf8 ? "utf8:telnet:fd:3" : "fd:3";
    } else if (opt_.link == Link::kTcp) {
      if (!TcpPair(callerFd_, callerChild, opt_.socketBuffer)) return;
      fossil = "fd:3";
    } else if (opt_.link == Link::kPty) {
      int slave = -1;
      if (openpty(&callerFd_, &slave, nullptr, nullptr, &ws) != 0) return;
      fcntl(callerFd_, F_SETFD, FD_CLOEXEC);
      fossil = ttyname(slave);
      // The slave stays open here until the child has it, so that no hang-up
      // shows before the door opens the device.
      callerChild = slave;
      fcntl(callerChild, F_SETFD, FD_CLOEXEC);
    }

    // The board's environment, built before the fork.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      if (v.starts_with("FOSSIL_") || v.starts_with("DOLK_") || v.starts_with("RA=") ||
          v.starts_with("DOS_DRIVE_") || v.starts_with("TERM="))
        continue;
      env.emplace_back(v);
    }
    env.push_back("TERM=xterm");
    env.push_back("DOLK_SCREEN_FILE=" + CapturePath());
    if (!fossil.empty()) env.push_back("FOSSIL_COM1=" + fossil);
    if (opt_.setRa) env.push_back("RA=" + t_.board);
    if (opt_.tickScale > 0) env.push_back("DOLK_TICK_SCALE=" + std::to_string(opt_.tickScale));
    env.insert(env.end(), opt_.env.begin(), opt_.env.end());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = doorDir_ + "/" + opt_.binary;
    char* argv[] = {program.data(), nullptr};
    bool socketLink = opt_.link == Link::kTelnet || opt_.link == Link::kTelnetUtf8 || opt_.link == Link::kSocket ||
                      opt_.link == Link::kTcp;

    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(localSlave, TIOCSCTTY, 0);
      dup2(localSlave, 0);
      dup2(localSlave, 1);
      dup2(localSlave, 2);
      if (socketLink) dup2(callerChild, 3);  // dup2 leaves the copy open across exec
      if (chdir(t_.node.c_str()) != 0) _exit(97);
      if (opt_.pendingSignal > 0) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, opt_.pendingSignal);
        sigprocmask(SIG_BLOCK, &one, nullptr);
        kill(getpid(), opt_.pendingSignal);
      }
      execve(program.c_str(), argv, envp.data());
      _exit(98);
    }
    close(localSlave);
    if (opt_.link == Link::kPty) {
      // Held until the door has opened the device (its first screen).
      ptySlave_ = callerChild;
    } else if (callerChild >= 0) {
      close(callerChild);
    }
  }

  // Both ends of a loopback TCP connection, close-on-exec: the caller's (with
  // a receive buffer of that size, when > 0) and the door's.
  static bool TcpPair(int& caller, int& door, int callerBuffer) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    caller = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (caller >= 0 && callerBuffer > 0)
      setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &callerBuffer, sizeof callerBuffer);
    ok = caller >= 0 && connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    door = ok ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    close(listener);
    return door >= 0;
  }

  void FeedCaller(std::string_view bytes) {
    std::string data = Telnet() ? telnet_.FilterAndNote(bytes) : std::string(bytes);
    callerRaw_ += data;
    if (opt_.link == Link::kTelnetUtf8) utf8Caller_.Feed(data);
    else if (opt_.emulation == Emulation::kAvatar) avatar_.Feed(data);
    else ansi_.Feed(data);
    // The door has the device open once it has sent something on it.
    if (ptySlave_ >= 0) {
      close(ptySlave_);
      ptySlave_ = -1;
    }
  }

  bool Telnet() const { return opt_.link == Link::kTelnet || opt_.link == Link::kTelnetUtf8; }

  void ReapIfExited() {
    if (pid_ <= 0) return;
    int st = 0;
    if (wait4(pid_, &st, WNOHANG, &usage_) == pid_) {
      status_ = st;
      pid_ = -1;
    }
  }

  static void WriteAll(int fd, std::string_view bytes) {
    while (fd >= 0 && !bytes.empty()) {
      ssize_t w = write(fd, bytes.data(), bytes.size());
      if (w <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(w));
    }
  }

  SessionOptions opt_;
  DrawnTerminal drawn_;  // the sysop's terminal
  fixture::TempBoard t_;
  std::string doorDir_;
  bool made_ = false;
  std::string exitInfoBefore_, userOnBefore_;
  pid_t pid_ = -1;
  int status_ = -1;
  int localFd_ = -1;   // the sysop terminal's master side
  int callerFd_ = -1;  // the caller's end of the link
  int ptySlave_ = -1;  // the caller pty's slave, held until the door opened it
  bool readCaller_ = true;  // Pump reads the caller's side
  rusage usage_{};           // the door's use of the machine, once it has ended
  bool callerEnded_ = false;  // the caller's end read the end of the connection
  vterm_screen::AnsiTerminal ansi_;
  avatar_screen::AvatarTerminal avatar_;
  DrawnTerminal utf8Caller_;  // an ANSI caller with UTF-8 on the wire
  TelnetFilter telnet_;
  std::string callerRaw_, localRaw_;
};

// --- after the session -----------------------------------------------------

// Offsets of the EXITINFO.BBS bytes a session may change: the minutes left,
// the write time, the status page and, in the caller's record (at 241), the
// minutes used today.
struct ExitInfoFields {
  static constexpr std::size_t kTimeLimit = 1293;   // 2 bytes
  static constexpr std::size_t kWriteTime = 1307;   // string of 5
  static constexpr std::size_t kStatusPage = 2263;  // 1 byte
  static constexpr std::size_t kMinutesUsed = 241 + 480;  // 2 bytes
};

inline unsigned U16At(const std::string& b, std::size_t off) {
  return off + 1 < b.size() ? static_cast<unsigned char>(b[off]) | static_cast<unsigned char>(b[off + 1]) << 8 : 0;
}

// The bytes of after that differ from before outside the fields a session
// may change, as text; empty when none.
inline std::string UntouchedDifferences(const std::string& before, const std::string& after) {
  if (before.size() != after.size())
    return "size " + std::to_string(before.size()) + " became " + std::to_string(after.size());
  auto mayChange = [](std::size_t i) {
    using F = ExitInfoFields;
    return (i >= F::kTimeLimit && i < F::kTimeLimit + 2) || (i >= F::kWriteTime && i < F::kWriteTime + 6) ||
           i == F::kStatusPage || (i >= F::kMinutesUsed && i < F::kMinutesUsed + 2);
  };
  std::string out;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && !mayChange(i)) out += " " + std::to_string(i);
  return out;
}

// What every end of a session leaves: the exit code, the log line and no
// run-time error, EXITINFO.BBS written back (its write time set) with the
// status page that showed last, the minutes charged equal to the minutes
// used added, and no byte the session does not own changed; UserOn.BBS as
// the board wrote it; the UserDoes file gone.
inline void ExpectSessionEnd(DoorSession& s, int code, const std::string& logLine, int statusPage, int exitCode = 0) {
  EXPECT_EQ(code, exitCode);
  std::string log = s.Log();
  EXPECT_NE(log.find(logLine + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
  const std::string& before = s.ExitInfoBefore();
  std::string after = fixture::ReadBytes(s.ExitInfoPath());
  EXPECT_EQ(UntouchedDifferences(before, after), "");
  EXPECT_EQ(static_cast<unsigned char>(after[ExitInfoFields::kStatusPage]), statusPage);
  EXPECT_NE(after.substr(ExitInfoFields::kWriteTime, 6), before.substr(ExitInfoFields::kWriteTime, 6))
      << "the write time is set when EXITINFO.BBS is written back";
  int charged = static_cast<int>(U16At(before, ExitInfoFields::kTimeLimit)) -
                static_cast<int>(U16At(after, ExitInfoFields::kTimeLimit));
  int used = static_cast<int>(U16At(after, ExitInfoFields::kMinutesUsed)) -
             static_cast<int>(U16At(before, ExitInfoFields::kMinutesUsed));
  EXPECT_GE(charged, 0);
  EXPECT_EQ(charged, used) << "minutes charged against the time left are minutes used";
  EXPECT_EQ(fixture::ReadBytes(s.Board() + "/USERON.BBS"), s.UserOnBefore());
  EXPECT_FALSE(fs::exists(s.Board() + "/UserDoes.1"));
}

}  // namespace e2e
