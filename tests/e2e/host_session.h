// The door started the way another board starts a native door: its drop
// files (the shared fixtures) in the board's own directory, the command
// line of the README's door entry with the board's codes filled in, and the
// caller attached as that board attaches it:
//   - an inherited socket (Synchronet's socket doors: a loopback TCP
//     connection at the descriptor DOOR32.SYS names, standard input and
//     output on /dev/null);
//   - standard input and output on a pseudo-terminal left in cooked mode
//     (Synchronet's stdio doors, Mystic, ENiGMA½'s stdio doors);
//   - a connection the door makes back to a port the board listens on
//     (ENiGMA½'s socket doors), with a pseudo-terminal on standard input and
//     output that the board drains.
// The caller's screen is read through libvterm; every wait is bounded and
// the door is killed when the session object goes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/door_session.h"
#include "tests/e2e/screens.h"
#include "tests/support/board_fixture.h"

namespace e2e {

inline const std::string kBoardFixtures = fixture::BoardFixtures() + "/dropfiles/";

enum class Attach : std::uint8_t { kInheritedSocket, kStdioPty, kConnectBack };

struct HostOptions {
  // Fixture drop files (under the fixtures' dropfiles/) and the name each
  // gets in the board's drop-file directory.
  std::vector<std::pair<std::string, std::string>> dropFiles;
  std::string dropDir;             // the drop-file directory, under the board's root
  std::string cwd;                 // the door's start directory under the board's root (an absolute
                                   //   path as it is); "" the door's own
  Attach attach = Attach::kStdioPty;
  int socketFd = 9;                // kInheritedSocket: the descriptor the door inherits
  bool shell = false;              // run through /bin/sh -c, as Mystic runs doors
  // The words after the program, with the codes already the test's:
  // {DROPDIR} the drop-file directory (with a "/"), {PORT} the port listened on.
  std::vector<std::string> args;
  std::vector<std::string> env;    // the board's own variables
  bool localScreen = false;        // the pty shows the door's local screen (UTF-8), read as the caller's
};

class HostSession {
 public:
  explicit HostSession(HostOptions o) : opt_(std::move(o)) {
    doorDir_ = t_.root + "/door";
    hostRoot_ = t_.root + "/host";
    fs::create_directories(doorDir_);
    fs::create_directories(hostRoot_ + "/" + opt_.dropDir);
    // The user base VOK_USER.CFG names: USERS.BBS of a fixture board, its
    // other files in a directory of their own.
    fs::create_directories(t_.root + "/ra");
    fixture::WriteBytes(t_.root + "/users.txt",
                        "users.bbs=Ann Lee;Annie;Oslo;12;345;100\n"
                        "users.bbs=Bo Jones;Bojo;Lund;1;2;20\n"
                        "users.bbs=Cy Moss;Cyan;Bergen;0;7;20\n");
    std::string cmd = std::string(DOLK_BINARY_DIR) + "/make_board '" + t_.root + "/users.txt' '" + t_.root +
                      "/ra' '" + t_.board + "' 2>/dev/null";
    made_ = std::system(cmd.c_str()) == 0;
    for (const char* ext : {"ANS", "AVT", "ASC"}) {
      std::string name = std::string("VOK_USER.") + ext;
      std::string from = std::string(DOLK_SOURCE_DIR) + "/door/art/" + name;
      fs::create_symlink(from, doorDir_ + "/" + name);
    }
    fs::create_symlink(BinaryPath("vok_user"), doorDir_ + "/vok_user");
    fixture::WriteBytes(doorDir_ + "/VOK_USER.CFG", t_.board + "\r\n100\r\nN\r\n7\r\n-= pRIVATE =-\r\n0\r\n");
    for (const auto& [from, to] : opt_.dropFiles) {
      std::error_code ec;
      fs::copy_file(kBoardFixtures + from, DropDir() + to, ec);
      if (ec) made_ = false;
    }
    hostBefore_ = Snapshot(hostRoot_);
  }

  ~HostSession() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {callerFd_, ptyFd_, listenFd_})
      if (fd >= 0) close(fd);
  }
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  bool Made() const { return made_; }
  pid_t Pid() const { return pid_; }
  std::string DropDir() const { return hostRoot_ + "/" + opt_.dropDir + "/"; }
  std::string DoorDir() const { return doorDir_; }
  std::string DoorLog() const { return fixture::ReadBytes(doorDir_ + "/DOLK.LOG"); }
  std::string CapturePath() const { return t_.root + "/screen.bin"; }

  // Starts the door; false when the board's side could not be set up.
  bool Start() {
    int childIn = -1, childSocket = -1;
    std::string port;
    if (opt_.attach == Attach::kInheritedSocket) {
      // The board's proxy end and the door's end of one loopback connection.
      int listener = Listen(port);
      if (listener < 0) return false;
      int door = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a = Loopback(std::stoi(port));
      if (connect(door, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
      callerFd_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      close(listener);
      childSocket = door;
    } else {
      if (opt_.attach == Attach::kConnectBack) {
        listenFd_ = Listen(port);
        if (listenFd_ < 0) return false;
      }
      // The board's pty in the BSD default cooked mode: echo, lines, CR/LF mapping.
      termios cooked{};
      cooked.c_iflag = ICRNL | IXON | BRKINT | IMAXBEL;
      cooked.c_oflag = OPOST | ONLCR;
      cooked.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE | ECHOKE | ECHOCTL;
      cooked.c_cflag = CS8 | CREAD | HUPCL;
      cooked.c_cc[VMIN] = 1;
      cooked.c_cc[VEOF] = 4;
      cooked.c_cc[VERASE] = 0x7f;
      cooked.c_cc[VINTR] = 3;
      cfsetispeed(&cooked, B38400);
      cfsetospeed(&cooked, B38400);
      winsize ws{};
      ws.ws_row = kRows;
      ws.ws_col = kCols;
      if (openpty(&ptyFd_, &childIn, nullptr, &cooked, &ws) != 0) return false;
      fcntl(ptyFd_, F_SETFD, FD_CLOEXEC);
      fcntl(childIn, F_SETFD, FD_CLOEXEC);
      if (opt_.attach == Attach::kStdioPty) callerFd_ = ptyFd_;
    }

    std::vector<std::string> args;
    args.push_back(doorDir_ + "/vok_user");
    for (std::string a : opt_.args) {
      Replace(a, "{DROPDIR}", DropDir());
      Replace(a, "{PORT}", port);
      args.push_back(a);
    }
    std::vector<std::string> argvText = args;
    if (opt_.shell) {
      std::string line;
      for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
      argvText = {"/bin/sh", "-c", line};
    }
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      if (v.starts_with("FOSSIL_") || v.starts_with("DOLK_") || v.starts_with("RA=") ||
          v.starts_with("SBBS") || v.starts_with("TERM="))
        continue;
      env.emplace_back(v);
    }
    env.push_back("TERM=xterm");
    env.push_back("DOLK_SCREEN_FILE=" + CapturePath());
    for (const std::string& e : opt_.env) {
      std::string v = e;
      Replace(v, "{DROPDIR}", DropDir());
      Replace(v, "{ROOT}", hostRoot_ + "/");
      env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string cwd = opt_.cwd.empty()      ? doorDir_
                          : opt_.cwd[0] == '/' ? opt_.cwd
                                               : hostRoot_ + "/" + opt_.cwd;
    // A door the shell leaves behind becomes this process's child.
    if (opt_.shell) prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int fd = opt_.socketFd;

    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (childIn >= 0) {
        ioctl(childIn, TIOCSCTTY, 0);
        dup2(childIn, 0);
        dup2(childIn, 1);
        dup2(childIn, 2);
      } else {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        dup2(childSocket, fd);  // kept across exec
      }
      if (chdir(cwd.c_str()) != 0) _exit(97);
      execve(argv[0], argv.data(), envp.data());
      _exit(98);
    }
    if (childIn >= 0) close(childIn);
    if (childSocket >= 0) close(childSocket);
    if (opt_.attach == Attach::kConnectBack) {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 8000) != 1) return false;
      callerFd_ = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (callerFd_ < 0) return false;
    }
    return pid_ > 0;
  }

  void CallerTypes(std::string_view bytes) {
    while (callerFd_ >= 0 && !bytes.empty()) {
      ssize_t w = write(callerFd_, bytes.data(), bytes.size());
      if (w <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(w));
    }
  }
  // The caller goes: the connection or the terminal is closed by the board.
  void HangUp() {
    if (callerFd_ >= 0) close(callerFd_);
    if (callerFd_ == ptyFd_) ptyFd_ = -1;
    callerFd_ = -1;
  }

  PcScreen Caller() const { return opt_.localScreen ? drawn_.Screen() : ScreenOf(ansi_); }
  const std::string& CallerBytes() const { return callerRaw_; }
  bool CallerShows(std::string_view text, int ms = 8000) {
    return WaitFor([&] { return Caller().Shows(text); }, ms);
  }

  bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (Clock::now() >= end) return false;
      Pump(20);
      Reap();
    }
    return true;
  }

  // The exit code, or -1 when the door did not end in time (it is killed).
  // Through a shell the code is the shell's; a hang-up ends the shell
  // itself (SIGHUP, as under the board), and the door's own code is read
  // when it ends after it.
  int WaitExit(int ms = 8000) {
    const pid_t group = pid_;
    WaitFor([&] { return pid_ <= 0; }, ms);
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    Pump(0);
    if (opt_.shell && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGHUP) {
      // The door, orphaned, is this process's child (a subreaper): its own code.
      int st = 0;
      bool reaped = WaitFor([&] { return waitpid(-group, &st, WNOHANG) > 0; }, ms);
      if (!reaped) {
        kill(-group, SIGKILL);
        while (waitpid(-group, nullptr, 0) > 0) {}
        return -1;
      }
      if (WIFSIGNALED(st)) ADD_FAILURE() << "the door died of signal " << WTERMSIG(st);
      return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    if (WIFSIGNALED(status_)) ADD_FAILURE() << "the door died of signal " << WTERMSIG(status_);
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // The mode the board's terminal is in now (after the door: as it was).
  std::optional<termios> PtyMode() const {
    termios m{};
    if (ptyFd_ < 0 || tcgetattr(ptyFd_, &m) != 0) return std::nullopt;
    return m;
  }

  // What changed in the board's directories since the session began: files
  // added, removed or with other bytes; empty when nothing did.
  std::string HostChanges() const {
    std::map<std::string, std::string> now = Snapshot(hostRoot_);
    std::string out;
    for (const auto& [name, bytes] : hostBefore_) {
      auto it = now.find(name);
      if (it == now.end()) out += " removed " + name;
      else if (it->second != bytes) out += " changed " + name;
    }
    for (const auto& [name, bytes] : now)
      if (!hostBefore_.count(name)) out += " added " + name;
    return out;
  }

 private:
  static void Replace(std::string& s, std::string_view what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
      s.replace(at, what.size(), with);
  }
  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
  }
  // A listener on a free loopback port; its number in port.
  static int Listen(std::string& port) {
    int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return -1;
    port = std::to_string(ntohs(a.sin_port));
    return l;
  }
  static std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
      files[e.path().string()] = e.is_regular_file() ? fixture::ReadBytes(e.path().string()) : "(not a file)";
    return files;
  }

  void Pump(int ms) {
    pollfd p[2];
    int n = 0;
    if (callerFd_ >= 0) p[n++] = {callerFd_, POLLIN, 0};
    if (ptyFd_ >= 0 && ptyFd_ != callerFd_) p[n++] = {ptyFd_, POLLIN, 0};  // drained as the board does
    if (n == 0) {
      usleep(static_cast<useconds_t>(ms) * 1000);
      return;
    }
    if (poll(p, static_cast<nfds_t>(n), ms) <= 0) return;
    for (int i = 0; i < n; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      ssize_t r = read(p[i].fd, buf, sizeof buf);
      if (r <= 0) continue;
      if (p[i].fd == callerFd_) {
        callerRaw_.append(buf, static_cast<std::size_t>(r));
        if (opt_.localScreen) drawn_.Feed(std::string_view(buf, static_cast<std::size_t>(r)));
        else ansi_.Feed(std::string_view(buf, static_cast<std::size_t>(r)));
      }
    }
  }
  void Reap() {
    if (pid_ <= 0) return;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = st;
      pid_ = -1;
    }
  }

  HostOptions opt_;
  fixture::TempBoard t_;
  std::string doorDir_, hostRoot_;
  bool made_ = false;
  std::map<std::string, std::string> hostBefore_;
  pid_t pid_ = -1;
  int status_ = 0;
  int callerFd_ = -1, ptyFd_ = -1, listenFd_ = -1;
  vterm_screen::AnsiTerminal ansi_;
  DrawnTerminal drawn_;
  std::string callerRaw_;
};

}  // namespace e2e
