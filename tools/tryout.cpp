// tryout: a small board for trying the door with any telnet client. It
// listens on a loopback TCP port and, for each caller that connects, makes a
// node directory from a board description, starts the door there with the
// connection as its COM1 (telnet spoken on it), and cleans up when the door
// ends. Several callers are served at once, one node each.
//
//   tryout [-p PORT] [-n NODES] [-s STYLE] [-d DOOR] [-u | -c] DESCRIPTION
//
//   -p PORT    TCP port on 127.0.0.1 (default 2323; 0 picks a free one)
//   -n NODES   most callers at once, nodes 1..NODES (default 4, at most 250)
//   -s STYLE   list style written to VOK_USER.CFG (0, 1 or 2; default 1)
//   -d DOOR    the door program (default vok_user beside this program)
//   -u         UTF-8 on every caller's wire (utf8:telnet:fd:N), for a telnet
//              client in a UTF-8 terminal
//   -c         CP437 on every caller's wire, whatever the client says
//
// Before the door starts, tryout asks the client for its terminal type and
// window size (telnet TTYPE and NAWS) and waits a moment for the answers.
// Without -u or -c a terminal type of a Unix terminal (xterm, linux, screen,
// ...) puts UTF-8 on the wire; for anything else (a BBS client's "ANSI", no
// answer) the door asks the terminal itself whether it shows UTF-8. The
// window's rows become the caller's screen length.
//
// DESCRIPTION is a make_board description (see tools/make_board.cpp): the
// board's files and USERS.BBS are made from it once, and each node's drop
// files from it again, with the caller on COM1 at 38400 baud. The caller of
// node n is the description's caller; from node 2 on " #n" follows the
// name, so that UserOn.BBS, which lists every node's caller by name, tells
// the nodes apart. The door runs headless: its local screen goes to the
// capture file screen.bin of its node directory on SIGUSR1.
//
// Everything lives in a temporary directory that is removed at the end;
// SIGINT or SIGTERM ends every door (with SIGTERM) and then tryout.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/telnet_probe.h"
#include "util/exit_info.h"
#include "util/small_records.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxNodes = 250;
constexpr int kDefaultPort = 2323;
constexpr int kProbeMs = 700;  // how long a client may take to tell its terminal

enum class Wire : std::uint8_t { kAsClientSays, kUtf8, kCp437 };

struct Node {
  pid_t pid = -1;  // the door on this node, -1 when the node is free
  std::string dir;
};

struct TryoutState {
  std::string work, board, door, makeBoard, description, callerName;
  Wire wire = Wire::kAsClientSays;
  std::vector<Node> nodes;  // node n is nodes[n - 1]
  int listenFd = -1;
};
TryoutState tryout;

volatile sig_atomic_t stopRequested = 0;
void OnStop(int) { stopRequested = 1; }

std::string ProgramDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// Runs make_board on text; true when it succeeded.
bool MakeBoard(const std::string& text, const std::string& nodeDir, const std::string& boardDir) {
  std::string descPath = nodeDir + "/board.txt";
  if (!WriteFile(descPath, text)) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execl(tryout.makeBoard.c_str(), tryout.makeBoard.c_str(), descPath.c_str(), nodeDir.c_str(),
          boardDir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// UserOn.BBS with one record per busy node, in the node's slot.
void WriteUserOn() {
  std::string bytes;
  for (std::size_t i = 0; i < tryout.nodes.size(); ++i) {
    UserOnRecord r;
    if (tryout.nodes[i].pid > 0) {
      ExitInfoImage e;
      std::string raw = ReadFile(tryout.nodes[i].dir + "/EXITINFO.BBS");
      std::memcpy(e.bytes.data(), raw.data(), std::min(raw.size(), e.bytes.size()));
      r.SetName(e.User().Name().view());
      r.SetHandle(e.User().Handle().view());
      r.SetCity(e.User().Location().view());
      r.SetLine(static_cast<std::uint8_t>(i + 1));
    }
    bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  }
  // Empty slots after the last busy node are left off.
  while (bytes.size() >= UserOnRecord::kSize &&
         bytes.compare(bytes.size() - UserOnRecord::kSize, UserOnRecord::kSize,
                       std::string(UserOnRecord::kSize, '\0')) == 0)
    bytes.resize(bytes.size() - UserOnRecord::kSize);
  WriteFile(tryout.board + "/USERON.BBS", bytes);
}

// The door's directory: links to the door and its display files, and a
// VOK_USER.CFG naming the board.
bool InstallDoor(const std::string& doorPath, int style) {
  std::string dir = tryout.work + "/door";
  fs::create_directories(dir);
  std::error_code ec;
  fs::path door = fs::absolute(doorPath, ec);
  tryout.door = dir + "/" + door.filename().string();
  fs::create_symlink(door, tryout.door, ec);
  if (ec) return false;
  for (const char* ext : {"ANS", "AVT", "ASC"}) {
    fs::path art = door.parent_path() / (std::string("VOK_USER.") + ext);
    if (fs::exists(art)) fs::create_symlink(art, dir + "/" + art.filename().string(), ec);
  }
  return WriteFile(dir + "/VOK_USER.CFG",
                   tryout.board + "\r\n100\r\nN\r\n7\r\n-= pRIVATE =-\r\n" + std::to_string(style) + "\r\n");
}

// Asks the client for its terminal type and window size and reads the
// answers for at most kProbeMs; a client that answers nothing just waits.
TelnetProbe ProbeClient(int conn) {
  TelnetProbe probe;
  std::string out = TelnetProbe::Requests();
  send(conn, out.data(), out.size(), MSG_NOSIGNAL);
  auto left = kProbeMs;
  while (!probe.Done() && left > 0 && !stopRequested) {
    pollfd p{conn, POLLIN, 0};
    const int step = 20;
    if (poll(&p, 1, step) > 0) {
      char buf[512];
      ssize_t n = recv(conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      std::string reply;
      probe.Feed(std::string_view(buf, static_cast<std::size_t>(n)), reply);
      if (!reply.empty()) send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    left -= step;
  }
  return probe;
}

// A caller connected: a free node gets a fresh directory and a door.
void Serve(int conn) {
  int n = 0;
  for (std::size_t i = 0; i < tryout.nodes.size() && n == 0; ++i)
    if (tryout.nodes[i].pid <= 0) n = static_cast<int>(i + 1);
  if (n == 0) {
    static const char kBusy[] = "\r\nAll nodes are busy, call again later.\r\n";
    send(conn, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
    close(conn);
    std::cout << "tryout: a caller was turned away, all nodes busy" << std::endl;
    return;
  }
  Node& node = tryout.nodes[static_cast<std::size_t>(n - 1)];
  node.dir = tryout.work + "/node" + std::to_string(n);
  std::string scratch = node.dir + ".board";
  fs::create_directories(node.dir);
  fs::create_directories(scratch);
  std::string name = tryout.callerName + (n > 1 ? " #" + std::to_string(n) : "");
  const TelnetProbe client = ProbeClient(conn);
  const bool utf8 = tryout.wire == Wire::kUtf8 ||
                    (tryout.wire == Wire::kAsClientSays && TerminalTypeWantsUtf8(client.TerminalType()));
  // Later lines win: the caller is remote on COM1, the drop files are the node's.
  std::string text = tryout.description + "\nexitinfo.baud=38400\ndorinfo.port=COM1\nconfig.multinode=1\n" +
                     "useron=none\nuser.name=" + name + "\n";
  if (client.Rows() >= 1 && client.Rows() <= 255) text += "user.screenlength=" + std::to_string(client.Rows()) + "\n";
  bool made = MakeBoard(text, node.dir, scratch);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (!made) {
    std::cout << "tryout: node " << n << ": the board description does not make a board" << std::endl;
    fs::remove_all(node.dir, ec);
    close(conn);
    return;
  }

  // A client that says nothing of UTF-8 is left to the door, which asks its
  // terminal; -c says CP437 outright.
  const char* charset = utf8 ? "utf8:" : tryout.wire == Wire::kCp437 ? "cp437:" : "";
  std::string fossil = std::string("FOSSIL_COM1=") + charset + "telnet:fd:3", ra = "RA=" + tryout.board,
              screen = "DOLK_SCREEN_FILE=" + node.dir + "/screen.bin";
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (conn == 3) fcntl(3, F_SETFD, 0);
    else dup2(conn, 3);  // the copy is left open across exec
    if (chdir(node.dir.c_str()) != 0) _exit(127);
    putenv(fossil.data());
    putenv(ra.data());
    putenv(screen.data());
    execl(tryout.door.c_str(), tryout.door.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(conn);
  if (pid < 0) {
    fs::remove_all(node.dir, ec);
    return;
  }
  node.pid = pid;
  WriteUserOn();
  std::string terminal = client.TerminalType().empty() ? "no terminal type" : "terminal " + client.TerminalType();
  if (client.Cols() > 0) terminal += ", " + std::to_string(client.Cols()) + "x" + std::to_string(client.Rows());
  std::cout << "tryout: node " << n << ": " << name << " connected (" << terminal << "; "
            << (utf8 ? "UTF-8 on the wire" : *charset ? "CP437 on the wire" : "the door asks the terminal") << ")"
            << std::endl;
}

// Doors that ended: their nodes are cleaned up and freed.
void Reap() {
  for (;;) {
    int st = 0;
    pid_t pid = waitpid(-1, &st, WNOHANG);
    if (pid <= 0) return;
    for (std::size_t i = 0; i < tryout.nodes.size(); ++i) {
      Node& node = tryout.nodes[i];
      if (node.pid != pid) continue;
      node.pid = -1;
      std::error_code ec;
      fs::remove_all(node.dir, ec);
      WriteUserOn();
      std::cout << "tryout: node " << i + 1 << ": the door ended with "
                << (WIFEXITED(st) ? "exit code " + std::to_string(WEXITSTATUS(st)) : std::string("a signal"))
                << std::endl;
    }
  }
}

bool Listen(int port) {
  tryout.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (tryout.listenFd < 0) return false;
  int one = 1;
  setsockopt(tryout.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
  if (bind(tryout.listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  if (listen(tryout.listenFd, 8) != 0) return false;
  socklen_t len = sizeof a;
  getsockname(tryout.listenFd, reinterpret_cast<sockaddr*>(&a), &len);
  std::cout << "tryout: board in " << tryout.board << "\n"
            << "tryout: listening on 127.0.0.1:" << ntohs(a.sin_port) << std::endl;
  return true;
}

int Usage() {
  std::cerr << "usage: tryout [-p PORT] [-n NODES] [-s STYLE] [-d DOOR] [-u | -c] DESCRIPTION\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = kDefaultPort, nodes = 4, style = 1;
  std::string door = ProgramDir() + "/vok_user";
  int opt;
  while ((opt = getopt(argc, argv, "p:n:s:d:uc")) != -1) {
    switch (opt) {
      case 'p': port = std::atoi(optarg); break;
      case 'n': nodes = std::atoi(optarg); break;
      case 's': style = std::atoi(optarg); break;
      case 'd': door = optarg; break;
      case 'u': tryout.wire = Wire::kUtf8; break;
      case 'c': tryout.wire = Wire::kCp437; break;
      default: return Usage();
    }
  }
  if (optind + 1 != argc || port < 0 || port > 65535 || nodes < 1 || nodes > kMaxNodes) return Usage();
  if (access(door.c_str(), X_OK) != 0) {
    std::cerr << "tryout: no door program at " << door << "\n";
    return 1;
  }
  tryout.makeBoard = ProgramDir() + "/make_board";
  tryout.description = ReadFile(argv[optind]);
  if (tryout.description.empty()) {
    std::cerr << "tryout: cannot read " << argv[optind] << "\n";
    return 1;
  }

  char tmpl[] = "/tmp/vok_tryout.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::cerr << "tryout: cannot make a temporary directory\n";
    return 1;
  }
  tryout.work = tmpl;
  tryout.board = tryout.work + "/board";
  std::string proto = tryout.work + "/proto";
  fs::create_directories(tryout.board);
  fs::create_directories(proto);
  int code = 0;
  // The board once: CONFIG.RA, MODEM.RA, USERS.BBS, the language files.
  if (!MakeBoard(tryout.description + "\nconfig.multinode=1\nuseron=none\n", proto, tryout.board) ||
      !InstallDoor(door, style)) {
    std::cerr << "tryout: " << argv[optind] << " does not make a board\n";
    code = 1;
  } else {
    ExitInfoImage e;
    std::string raw = ReadFile(proto + "/EXITINFO.BBS");
    std::memcpy(e.bytes.data(), raw.data(), std::min(raw.size(), e.bytes.size()));
    tryout.callerName = std::string(e.User().Name().view());
    tryout.nodes.resize(static_cast<std::size_t>(nodes));
    struct sigaction sa{};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (!Listen(port)) {
      std::cerr << "tryout: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno) << "\n";
      code = 1;
    }
    while (code == 0 && !stopRequested) {
      pollfd p{tryout.listenFd, POLLIN, 0};
      if (poll(&p, 1, 200) > 0) {
        int conn = accept4(tryout.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0) Serve(conn);
      }
      Reap();
    }
  }
  // The end: every door is asked to finish as a board would, then waited for.
  for (Node& n : tryout.nodes)
    if (n.pid > 0) kill(n.pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    Reap();
    bool any = false;
    for (const Node& n : tryout.nodes) any = any || n.pid > 0;
    if (!any) break;
    usleep(50000);
  }
  for (Node& n : tryout.nodes)
    if (n.pid > 0) {
      kill(n.pid, SIGKILL);
      waitpid(n.pid, nullptr, 0);
    }
  if (tryout.listenFd >= 0) close(tryout.listenFd);
  std::error_code ec;
  fs::remove_all(tryout.work, ec);
  return code;
}
