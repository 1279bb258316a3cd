// The tryout board: two telnet callers at once on the loopback port, each
// on a node of its own with its own first screen, both listed in UserOn.BBS
// by node number, and every node cleaned up when its caller leaves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <regex>

#include "tests/e2e/door_session.h"
#include "util/small_records.h"

namespace e2e {
namespace {

// tryout in a child process, its output read for the port and the events.
class Tryout {
 public:
  explicit Tryout(const std::string& door, const char* wire = nullptr) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::string program = BinaryPath("tryout"), desc = std::string(DOLK_SOURCE_DIR) + "/tools/tryout_board.txt";
    std::string doorPath = BinaryPath(door);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      if (wire)
        execl(program.c_str(), program.c_str(), "-p", "0", "-n", "2", "-s", "0", "-d", doorPath.c_str(), wire,
              desc.c_str(), static_cast<char*>(nullptr));
      else
        execl(program.c_str(), program.c_str(), "-p", "0", "-n", "2", "-s", "0", "-d", doorPath.c_str(),
              desc.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~Tryout() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Reads tryout's output until pattern matches it (at most ms); the match.
  std::smatch WaitOutput(const std::string& pattern, int ms = 8000) {
    std::regex re(pattern);
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::smatch m;
    while (!std::regex_search(text_, m, re) && Clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[1024];
        ssize_t r = read(out_, buf, sizeof buf);
        if (r > 0) text_.append(buf, static_cast<std::size_t>(r));
      }
    }
    std::regex_search(text_, m, re);
    return m;
  }
  const std::string& Text() const { return text_; }

  // Stops tryout as a sysop does (Ctrl-C); its exit code.
  // -1 when it has not ended within ten seconds (it gives its doors five).
  int Stop() {
    kill(pid_, SIGINT);
    int st = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
      ended = waitpid(pid_, &st, WNOHANG) == pid_;
      if (!ended) usleep(50000);
    }
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

// A connection to the loopback port, -1 when none is made.
int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// What has arrived on fd by now, without waiting; empty when nothing has
// (or the connection is gone).
std::string Available(int fd) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  char buf[4096];
  ssize_t r;
  while (fd >= 0 && poll(&p, 1, 0) > 0 && (r = read(fd, buf, sizeof buf)) > 0)
    got.append(buf, static_cast<std::size_t>(r));
  return got;
}

// A telnet-speaking client that answers nothing.
struct Client {
  int fd = -1;
  TelnetFilter telnet;
  vterm_screen::AnsiTerminal screen;
  std::string bytes;
  explicit Client(int port) : fd(ConnectLoopback(port)) {}
  ~Client() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  void Read() {
    std::string data = telnet.FilterAndNote(Available(fd));
    bytes += data;
    screen.Feed(data);
  }
};

bool WaitBoth(Client& a, Client& b, const std::function<bool(Client&)>& pred, int ms = 8000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    a.Read();
    b.Read();
    if (pred(a) && pred(b)) return true;
    usleep(20000);
  }
  return false;
}

std::vector<UserOnRecord> UserOn(const std::string& board) {
  std::string b = fixture::ReadBytes(board + "/USERON.BBS");
  std::vector<UserOnRecord> out;
  for (std::size_t at = 0; at + UserOnRecord::kSize <= b.size(); at += UserOnRecord::kSize) {
    UserOnRecord r;
    std::memcpy(r.bytes.data(), b.data() + at, UserOnRecord::kSize);
    out.push_back(r);
  }
  return out;
}

TEST(TryoutTest, TwoCallersAtOnceEachOnANodeOfTheirOwn) {
  bool userList = HaveBinary("vok_user");
  Tryout t(userList ? "vok_user" : KitTestDoor());
  std::smatch m = t.WaitOutput("listening on 127\\.0\\.0\\.1:([0-9]+)");
  ASSERT_FALSE(m.empty()) << t.Text();
  int port = std::stoi(m[1]);
  std::string board = t.WaitOutput("board in ([^\n]+)")[1];
  Client a(port), b(port);
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);
  ASSERT_FALSE(t.WaitOutput("node 2: Guest Caller #2 connected").empty()) << t.Text();
  EXPECT_NE(t.Text().find("node 1: Guest Caller connected"), std::string::npos);
  // Both get their first screen over telnet.
  auto firstScreen = [&](Client& c) {
    if (!c.telnet.SawCommands()) return false;
    if (userList) return ScreenOf(c.screen).Shows("PaGE [1/3]");
    return c.bytes.find("\x1b[2J") != std::string::npos;
  };
  EXPECT_TRUE(WaitBoth(a, b, firstScreen)) << ScreenOf(a.screen).Text() << ScreenOf(b.screen).Text();
  if (userList) {
    EXPECT_TRUE(ScreenOf(a.screen).Shows("Astrid Holm"));
    EXPECT_TRUE(ScreenOf(b.screen).Shows("Astrid Holm"));
  }
  // UserOn.BBS lists both callers on their lines.
  std::vector<UserOnRecord> on = UserOn(board);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].Name(), "Guest Caller");
  EXPECT_EQ(on[0].Line(), 1);
  EXPECT_EQ(on[1].Name(), "Guest Caller #2");
  EXPECT_EQ(on[1].Line(), 2);
  // Each node has its own directory and the door's activity file.
  EXPECT_TRUE(fs::exists(board + "/UserDoes.1"));
  EXPECT_TRUE(fs::exists(board + "/UserDoes.2"));
  // A third caller finds every node busy.
  Client c(port);
  auto busy = [](Client& x) { return x.bytes.find("All nodes are busy") != std::string::npos; };
  EXPECT_TRUE(WaitBoth(c, c, busy)) << c.bytes;

  // One caller leaves: that node ends and is cleaned up, the other goes on.
  a.Close();
  EXPECT_FALSE(t.WaitOutput("node 1: the door ended with exit code 0").empty()) << t.Text();
  EXPECT_FALSE(fs::exists(board + "/UserDoes.1"));
  EXPECT_FALSE(fs::exists(fs::path(board).parent_path() / "node1"));
  on = UserOn(board);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].Name(), "");
  EXPECT_EQ(on[1].Line(), 2);
  Client d(port);  // node 1 is free again
  EXPECT_FALSE(t.WaitOutput("node 1: Guest Caller connected[^]*node 1: Guest Caller connected").empty())
      << t.Text();
  EXPECT_EQ(t.Stop(), 0);
  EXPECT_FALSE(t.WaitOutput("node 2: the door ended with exit code 0", 1000).empty()) << t.Text();
  EXPECT_FALSE(fs::exists(board)) << "the work directory is removed";
}

// A client that tells its terminal type and window size when asked, as a
// telnet client does (or answers nothing); it keeps every byte it
// receives, telnet commands too.
struct TellingClient {
  int fd = -1;
  std::string type;
  int cols = 0, rows = 0;
  std::string raw;
  TellingClient(int port, std::string t, int c, int r)
      : fd(ConnectLoopback(port)), type(std::move(t)), cols(c), rows(r) {}
  ~TellingClient() {
    if (fd >= 0) close(fd);
  }
  void Send(std::initializer_list<int> bytes, std::string_view tail = {}, std::initializer_list<int> end = {}) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    s += tail;
    for (int b : end) s += static_cast<char>(b);
    if (write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) ADD_FAILURE() << "send";
  }
  // Reads what came and answers the questions in it.
  void Read(bool answer) {
    std::size_t from = raw.size();
    raw += Available(fd);
    if (!answer || raw.size() == from) return;
    auto has = [&](std::initializer_list<int> q) {
      std::string s;
      for (int b : q) s += static_cast<char>(b);
      return raw.find(s, from >= s.size() ? from - s.size() + 1 : 0) != std::string::npos;
    };
    if (has({255, 253, 24})) Send({255, 251, 24});
    if (has({255, 253, 31})) Send({255, 251, 31, 255, 250, 31, 0, cols, 0, rows, 255, 240});
    if (has({255, 250, 24, 1, 255, 240})) Send({255, 250, 24, 0}, type, {255, 240});
  }
};

// What the client tells decides the wire: a Unix terminal's type gets
// UTF-8 (the frame's box lines as their UTF-8 forms); a BBS client's "ANSI"
// is left to the door's question, which this client does not answer, so
// CP437 (the bytes themselves); -u gives UTF-8 to a client that tells
// nothing, -c CP437 to any.
TEST(TryoutTest, TheClientsTerminalTypeOrTheOptionDecidesTheWire) {
  if (!HaveBinary("vok_user")) GTEST_SKIP() << "the user list (vok_user) is not built";
  struct Case {
    const char* option;
    const char* type;  // "" tells nothing
    bool utf8;
    const char* said;
  } cases[] = {
      {nullptr, "XTERM-256COLOR", true, "(terminal XTERM-256COLOR, 100x30; UTF-8 on the wire)"},
      {nullptr, "ANSI", false, "(terminal ANSI, 100x30; the door asks the terminal)"},
      {"-u", "", true, "(no terminal type; UTF-8 on the wire)"},
      {"-c", "XTERM", false, "(terminal XTERM, 100x30; CP437 on the wire)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option ? c.option : "no option") + ", " + c.type);
    Tryout t("vok_user", c.option);
    std::smatch m = t.WaitOutput("listening on 127\\.0\\.0\\.1:([0-9]+)");
    ASSERT_FALSE(m.empty()) << t.Text();
    TellingClient client(std::stoi(m[1]), c.type, 100, 30);
    ASSERT_GE(client.fd, 0);
    // A client that tells nothing answers no question.
    const bool tells = *c.type != 0;
    const std::string frame = c.utf8 ? "\xE2\x94\x80" : "\xC4";  // the box line of the frame
    auto end = Clock::now() + std::chrono::seconds(8);
    while (Clock::now() < end && client.raw.find("PaGE [1/3]") == std::string::npos) {
      client.Read(tells);
      usleep(20000);
    }
    EXPECT_NE(client.raw.find("PaGE [1/3]"), std::string::npos);
    EXPECT_NE(client.raw.find(frame), std::string::npos);
    EXPECT_EQ(client.raw.find(c.utf8 ? "\xC4" : "\xE2\x94\x80"), std::string::npos);
    t.WaitOutput("connected \\([^)]*\\)");
    EXPECT_NE(t.Text().find(c.said), std::string::npos) << t.Text();
    EXPECT_EQ(t.Stop(), 0);
  }
}

}  // namespace
}  // namespace e2e
