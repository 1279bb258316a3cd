// The Linux serial driver over real socket pairs and pseudo-terminals.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/link_setting.h"
#include "platform/linux_link.h"
#include "platform/serial_driver.h"

namespace {

using host::kFossilSignature;
namespace st = host::link_status;

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Sets an environment variable for the life of the guard (nullopt unsets it).
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~EnvGuard() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Everything that arrives on fd within waitMs of the last arrival.
std::string ReadFor(int fd, int waitMs = 200) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, waitMs) > 0) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// What arrives on fd up to and without the byte stop.
std::string ReadUntil(int fd, char stop) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 2000) > 0) {
    char c;
    if (read(fd, &c, 1) != 1) break;
    if (c == stop) return got;
    got.push_back(c);
  }
  ADD_FAILURE() << "no '" << stop << "' after \"" << got << "\"";
  return got;
}

void WriteAll(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

double Seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class LinkTest : public ::testing::Test {
 protected:
  host::Link& link = host::LinuxLink();
  EnvGuard stall{"FOSSIL_STALL_SECONDS", "2"};
  EnvGuard com1{"FOSSIL_COM1", std::nullopt};
  int ours = -1, peer = -1;  // a socket pair: ours for the driver, peer for the test

  void TearDown() override {
    host::ClearOutputDeadline();
    link.Deinit(0);
    if (ours >= 0) close(ours);
    if (peer >= 0) close(peer);
  }

  // Opens COM1 on a fresh socket pair with the given prefix before "fd:N".
  void OpenSocket(const std::string& prefix = "") {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ours = sv[0];
    peer = sv[1];
    setenv("FOSSIL_COM1", (prefix + "fd:" + std::to_string(ours)).c_str(), 1);
    ASSERT_EQ(link.Init(0), kFossilSignature);
  }

  void Send(const std::string& s) {
    link.Send(0, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }

  // Small socket buffers both ways, so that a peer that does not read is
  // full after a few kilobytes.
  void ShrinkSocketBuffers() {
    int small = 4096;
    setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }

  // Seconds until the driver has taken s (sent, or given up on it).
  double SecondsToSend(const std::string& s) {
    const double t0 = Seconds();
    Send(s);
    return Seconds() - t0;
  }

  // Every byte the driver holds or can read now. Between waits the driver
  // looks at the connection only when something tells it to, so this first
  // waits as the kit does before it polls again (at once when input is
  // there, the connection being watched).
  std::string ReceiveAll() {
    Waited();
    std::string got;
    while (link.Status(0) & st::kDataWaiting) got.push_back(static_cast<char>(link.Receive(0)));
    return got;
  }
  static void Waited() { host::LinuxClock().WaitForInput(20); }
};

TEST_F(LinkTest, DescriptorCarriesBytesBothWaysInBlocks) {
  OpenSocket();
  std::uint16_t s = link.Status(0);
  EXPECT_TRUE(s & st::kCarrier);
  EXPECT_TRUE(s & st::kOutputEmpty);
  EXPECT_FALSE(s & st::kDataWaiting);

  // Byte by byte as the kit sends, status between: held until Flush, then
  // handed over as one block.
  std::string text;
  for (int i = 0; i < 200; ++i) text.push_back(static_cast<char>('A' + i % 26));
  for (char c : text) {
    ASSERT_TRUE(link.Status(0) & st::kCarrier);
    Send(std::string(1, c));
  }
  EXPECT_FALSE(link.Status(0) & st::kOutputEmpty);
  EXPECT_EQ(ReadFor(peer, 20), "");
  link.Flush(0);
  EXPECT_TRUE(link.Status(0) & st::kOutputEmpty);
  char buf[1024];
  ASSERT_EQ(read(peer, buf, sizeof buf), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(std::string(buf, text.size()), text);

  // More than the buffer holds leaves complete and in order.
  std::string big;
  for (int i = 0; i < 20000; ++i) big.push_back(static_cast<char>(i * 7));
  Send(big);
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer), big);

  WriteAll(peer, "xyz\xff");
  EXPECT_TRUE(link.Status(0) & st::kDataWaiting);
  EXPECT_EQ(ReceiveAll(), "xyz\xff");
  EXPECT_FALSE(link.Status(0) & st::kDataWaiting);
}

TEST_F(LinkTest, PeerClosingIsCarrierLossAfterItsLastBytes) {
  OpenSocket();
  WriteAll(peer, "bye");
  close(peer);
  peer = -1;
  EXPECT_EQ(ReceiveAll(), "bye");
  std::uint16_t s = link.Status(0);
  EXPECT_FALSE(s & st::kCarrier);
  EXPECT_TRUE(s & st::kOutputEmpty);
}

TEST_F(LinkTest, SendingToAClosedPeerDropsCarrierAndDoesNotKill) {
  OpenSocket();
  ASSERT_TRUE(link.Status(0) & st::kCarrier);
  close(peer);
  peer = -1;
  signal(SIGPIPE, SIG_DFL);
  link.Deinit(0);
  ASSERT_EQ(link.Init(0), kFossilSignature);  // Init is what keeps SIGPIPE away
  Send("into the void");
  link.Flush(0);
  Send(std::string(10000, 'x'));
  EXPECT_FALSE(link.Status(0) & st::kCarrier);
  EXPECT_TRUE(link.Status(0) & st::kOutputEmpty);
}

TEST_F(LinkTest, LoweringDtrShutsTheSocketDown) {
  OpenSocket();
  link.SetDtr(0, false);
  EXPECT_FALSE(link.Status(0) & st::kCarrier);
  char c;
  EXPECT_EQ(read(peer, &c, 1), 0);  // end of stream on the peer's side
  Send("after hang-up");
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer, 20), "");
}

TEST_F(LinkTest, PurgeDiscardsUnsentOutput) {
  OpenSocket();
  Send("never seen");
  link.Purge(0);
  EXPECT_TRUE(link.Status(0) & st::kOutputEmpty);
  Send("seen");
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer, 50), "seen");
}

TEST_F(LinkTest, APeerThatStopsReadingCostsTheCarrierNotTheProgram) {
  EnvGuard quick("FOSSIL_STALL_SECONDS", "1");
  OpenSocket();
  ShrinkSocketBuffers();
  double took = SecondsToSend(std::string(4 << 20, 'z'));
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 5.0);
  std::uint16_t s = link.Status(0);
  EXPECT_FALSE(s & st::kCarrier);
  EXPECT_TRUE(s & st::kOutputEmpty);
}

TEST_F(LinkTest, WaitingForOutputToLeaveEndsWhenThePeerStalls) {
  EnvGuard quick("FOSSIL_STALL_SECONDS", "1");
  OpenSocket();
  ShrinkSocketBuffers();
  Send(std::string(200000, 'z'));  // the peer's buffers are full, the driver's too
  double t0 = Seconds();
  int calls = 0;
  while ((link.Status(0) & (st::kCarrier | st::kOutputEmpty)) == st::kCarrier) ++calls;
  EXPECT_LT(Seconds() - t0, 5.0);
  EXPECT_LT(calls, 1000) << "the wait spins instead of blocking";
  EXPECT_FALSE(link.Status(0) & st::kCarrier);
}

TEST_F(LinkTest, ALongStallBoundWaitsForASlowPeer) {
  // More milliseconds than 32 bits hold.
  EnvGuard patient("FOSSIL_STALL_SECONDS", "999999999");
  OpenSocket();
  ShrinkSocketBuffers();
  const std::string big(100000, 'w');
  pid_t pid = fork();
  if (pid == 0) {  // the peer: starts reading only after a pause
    close(ours);
    usleep(300000);
    _exit(ReadFor(peer, 2000) == big ? 0 : 1);
  }
  Send(big);
  EXPECT_TRUE(link.Status(0) & st::kCarrier);
  link.Deinit(0);  // what is still buffered leaves at Deinit
  close(ours);
  ours = -1;
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Once the session is ending, waits for output end by one deadline whatever
// the peer does: a Send into a peer that never reads, the status poll for
// empty output and Deinit; what is still queued is dropped, and so is later
// output. The carrier is not taken for lost.
TEST_F(LinkTest, OnceTheSessionEndsOutputWaitsEndByOneDeadline) {
  EnvGuard patient("FOSSIL_STALL_SECONDS", "3600");
  OpenSocket();
  ShrinkSocketBuffers();
  host::EndOutputWithin(300);
  host::EndOutputWithin(100000);  // a later call never moves the deadline back
  double took = SecondsToSend(std::string(1 << 20, 'z'));
  EXPECT_GE(took, 0.25);
  EXPECT_LT(took, 3.0);
  std::uint16_t s = link.Status(0);
  EXPECT_TRUE(s & st::kCarrier);
  EXPECT_TRUE(s & st::kOutputEmpty);
  Send("dropped too");
  EXPECT_TRUE(link.Status(0) & st::kOutputEmpty);
  const double t0 = Seconds();
  link.Deinit(0);
  EXPECT_LT(Seconds() - t0, 1.0);
}

// The deadline set from a signal handler ends a wait already under way.
TEST_F(LinkTest, ASignalThatEndsTheSessionEndsAWaitUnderWay) {
  EnvGuard patient("FOSSIL_STALL_SECONDS", "3600");
  OpenSocket();
  ShrinkSocketBuffers();
  struct sigaction sa{}, old{};
  sa.sa_handler = [](int) { host::EndOutputWithin(200); };
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  itimerval timer{};
  timer.it_value.tv_usec = 200000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  double took = SecondsToSend(std::string(1 << 20, 'z'));
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(took, 0.35);
  EXPECT_LT(took, 3.0);
  EXPECT_TRUE(link.Status(0) & st::kOutputEmpty);
}

// The stall rule counts a connection that moves less than 1% of its line
// rate over the stall window as stalled, so a trickle reader no longer holds
// a waiting door; without a known rate any movement keeps it.
TEST_F(LinkTest, ATrickleBelowOnePercentOfTheLineRateIsAStall) {
  EnvGuard quick("FOSSIL_STALL_SECONDS", "1");
  struct Case { const char* what; std::uint32_t rate; std::size_t bytes; bool keeps; } cases[] = {
      // 1% of 100 Mbit/s is 100 KB a second; the trickle brings 20 KB.
      {"a fast line", 100'000'000, 1 << 20, false},
      {"no rate known", 0, 40000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenSocket();
    host::SetCallRate(0, c.rate);
    ShrinkSocketBuffers();
    pid_t pid = fork();
    if (pid == 0) {  // the trickle: 2 KB every 100 ms for at most 8 seconds
      close(ours);
      std::size_t got = 0;
      for (int i = 0; i < 80 && got < c.bytes; ++i) {
        usleep(100000);
        char buf[2048];
        ssize_t n = read(peer, buf, sizeof buf);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    double t0 = Seconds();
    Send(std::string(c.bytes, 't'));
    link.Flush(0);
    double took = Seconds() - t0;
    EXPECT_EQ((link.Status(0) & st::kCarrier) != 0, c.keeps);
    if (!c.keeps) {
      EXPECT_GE(took, 0.9);
      EXPECT_LT(took, 6.0) << "the trickle held the wait";
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    link.Deinit(0);
    close(ours);
    close(peer);
    ours = peer = -1;
  }
}

TEST_F(LinkTest, TelnetNegotiatesAndAnswersWithoutLoops) {
  OpenSocket("telnet:");
  EXPECT_EQ(ReadFor(peer, 50), B({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 3}));

  struct Step {
    const char* name;
    std::string fromPeer;
    std::string reply;
  };
  const Step steps[] = {
      {"DO ECHO answers our WILL", B({255, 253, 1}), ""},
      {"WILL BINARY answers our DO", B({255, 251, 0}), ""},
      {"DO ECHO again changes nothing", B({255, 253, 1}), ""},
      {"DO NAWS is refused", B({255, 253, 31}), B({255, 252, 31})},
      {"WILL TERMINAL-TYPE is refused", B({255, 251, 24}), B({255, 254, 24})},
      {"the peer may not echo", B({255, 251, 1}), B({255, 254, 1})},
      {"DONT ECHO turns our echo off", B({255, 254, 1}), B({255, 252, 1})},
      {"DONT ECHO again changes nothing", B({255, 254, 1}), ""},
      {"DO ECHO turns it back on", B({255, 253, 1}), B({255, 251, 1})},
      {"WONT SGA refuses our DO", B({255, 252, 3}), ""},
      {"WILL SGA later is accepted", B({255, 251, 3}), B({255, 253, 3})},
      {"WONT on an option never on is ignored", B({255, 252, 24}), ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    WriteAll(peer, s.fromPeer);
    EXPECT_EQ(ReceiveAll(), "");
    Send("|");
    link.Flush(0);
    EXPECT_EQ(ReadUntil(peer, '|'), s.reply);
  }
}

TEST_F(LinkTest, TelnetCommandsLeaveTheInputAnd255IsDoubled) {
  OpenSocket("telnet:");
  ReadFor(peer, 50);
  // Split in the middle of a sub-negotiation and between IAC and IAC.
  WriteAll(peer, "A" + B({255, 250, 24, 0}) + "vt" + B({255}));
  EXPECT_EQ(ReceiveAll(), "A");
  WriteAll(peer, B({255}) + "100" + B({255, 240}) + "B" + B({255}));
  EXPECT_EQ(ReceiveAll(), "B");
  WriteAll(peer, B({255}) + "C" + B({255, 241}) + "D\r" + std::string(1, '\0') + "E" +
                     B({255, 246, 255, 240}) + "F");
  EXPECT_EQ(ReceiveAll(), "\xff" "CD\r" + std::string(1, '\0') + "EF");

  Send("\xff" "a\xff\xff");
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer, 50), B({255, 255}) + "a" + B({255, 255, 255, 255}));
}

TEST_F(LinkTest, Utf8TranslatesCp437OnTheWire) {
  OpenSocket("utf8:");
  Send("\xb3\x82 \x1b[1;33m\x07\x7f" "A\xff\xdb");
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer, 50), "\u2502\u00e9 \x1b[1;33m\x07\x7f" "A\u00a0\u2588");

  struct Case {
    const char* name;
    std::string wire;
    std::string cp437;
  };
  const Case cases[] = {
      {"e acute", "\u00e9", "\x82"},
      {"box drawing and blocks", "\u2502\u2554\u2591\u25a0", "\xb3\xc9\xb0\xfe"},
      {"controls and ANSI pass", "\x1b[A\r\n\x7f", "\x1b[A\r\n\x7f"},
      {"not in CP437", "\u20ac\U0001F600x", "??x"},
      {"stray continuation and bad lead bytes", "\x80\xc0\xff" "a", "???a"},
      {"a sequence cut short", "\xe2\x94" "b", "?b"},
      {"overlong form", "\xe0\x80\xaf", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(peer, c.wire);
    EXPECT_EQ(ReceiveAll(), c.cp437);
  }

  // A character split over two reads.
  WriteAll(peer, "\xe2");
  EXPECT_EQ(ReceiveAll(), "");
  WriteAll(peer, "\x94\x82");
  EXPECT_EQ(ReceiveAll(), "\xb3");
}

TEST_F(LinkTest, Utf8OverTelnet) {
  OpenSocket("utf8:telnet:");
  ReadFor(peer, 50);
  WriteAll(peer, "\xc3" + B({255, 241}) + "\xa9" + B({255, 250, 31, 0, 80, 0, 24, 255, 240}) + "!");
  EXPECT_EQ(ReceiveAll(), "\x82!");
  Send("\xff\xb3");
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer, 50), "\u00a0\u2502");
}

// A CP437 wire reads a caller's well-formed UTF-8 as the character it
// stands for (a board that passes a UTF-8 caller's keys through unchanged)
// and leaves a CP437 caller's bytes as typed; a character whose rest does
// not come is given up as the bytes that came, by a wait that ends in time
// for it.
TEST_F(LinkTest, ACp437WireTakesACallersUtf8AndNeverHoldsAByteForEver) {
  for (const char* prefix : {"", "cp437:", "telnet:"}) {
    SCOPED_TRACE(prefix);
    OpenSocket(prefix);
    ReadFor(peer, 20);  // telnet's opening
    struct Case {
      const char* name;
      std::string wire;
      std::string cp437;
    };
    const Case cases[] = {
        {"Zoe in UTF-8", "Zo\xc3\xab", "Zo\x89"},
        {"Zoe in CP437", "Zo\x89", "Zo\x89"},
        {"a box line", "\xe2\x94\x80", "\xc4"},
        {"a lead byte and a letter", "\xc3" "a", "\xc3" "a"},
        {"upper-half bytes that form no UTF-8", "\x81\xc0\x80\xfe", "\x81\xc0\x80\xfe"},
        {"not in CP437", "\xe2\x82\xac", "?"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      WriteAll(peer, c.wire);
      EXPECT_EQ(ReceiveAll(), c.cp437);
    }
    // A character split over two reads.
    WriteAll(peer, "\xc3");
    EXPECT_EQ(ReceiveAll(), "");
    WriteAll(peer, "\xab");
    EXPECT_EQ(ReceiveAll(), "\x89");
    // A lone lead byte is the CP437 character it is once its rest has not
    // come for a while: the kit's next wait ends for it.
    WriteAll(peer, "\xc3");
    EXPECT_EQ(ReceiveAll(), "");
    EXPECT_FALSE(link.Status(0) & st::kDataWaiting);
    const double t0 = Seconds();
    host::LinuxClock().WaitForInput(2000);
    const double waited = Seconds() - t0;
    EXPECT_LT(waited, 0.5);
    EXPECT_GE(waited, 0.05);
    EXPECT_EQ(ReceiveAll(), "\xc3");
    // Receive itself does not wait for ever on a character begun.
    WriteAll(peer, "\xe2\x94");
    EXPECT_EQ(link.Receive(0), 0xE2);
    EXPECT_EQ(ReceiveAll(), "\x94");
    link.Deinit(0);
    close(ours);
    close(peer);
    ours = peer = -1;
  }
}

// Start-up switches an open port to UTF-8 when the caller's terminal shows
// it: from then on both ways, a character begun before taken as it came.
// Only a port whose setting says no character set is left to start-up.
TEST_F(LinkTest, AnOpenPortsWireSwitchesToUtf8AndBack) {
  EXPECT_FALSE(host::WireCharsetUnsaid(0)) << "not open";
  struct Said {
    const char* prefix;
    bool unsaid;
  } said[] = {{"", true}, {"telnet:", true}, {"utf8:", false}, {"cp437:", false}};
  for (const Said& c : said) {
    SCOPED_TRACE(c.prefix);
    OpenSocket(c.prefix);
    EXPECT_EQ(host::WireCharsetUnsaid(0), c.unsaid);
    link.Deinit(0);
    close(ours);
    close(peer);
    ours = peer = -1;
  }
  OpenSocket();
  Send("\xb3");
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer, 50), "\xb3");
  WriteAll(peer, "\xc3");
  EXPECT_EQ(ReceiveAll(), "");
  host::SetWireUtf8(0, true);
  EXPECT_TRUE(host::WireCharsetUnsaid(0)) << "what the setting said";
  EXPECT_TRUE(link.Status(0) & st::kDataWaiting);
  EXPECT_EQ(ReceiveAll(), "\xc3") << "the byte begun under CP437";
  Send("\xb3\x89");
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer, 50), "\u2502\u00eb");
  WriteAll(peer, "Zo\xc3\xab" "\x89" "!");
  EXPECT_EQ(ReceiveAll(), "Zo\x89?!");
  host::SetWireUtf8(0, false);
  Send("\xb3");
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer, 50), "\xb3");
  host::SetWireUtf8(1, true);  // no such port open: nothing
}

// --utf8 puts the default's UTF-8 on whatever connection the port's
// variable names, unless the variable says a character set of its own.
TEST_F(LinkTest, TheCommandLinesUtf8HoldsForTheVariablesConnection) {
  host::LinkSetting utf8;
  utf8.charset = host::WireCharset::kUtf8;
  host::SetDefaultPortSetting(utf8);
  for (const char* prefix : {"", "telnet:", "cp437:"}) {
    SCOPED_TRACE(prefix);
    OpenSocket(prefix);
    ReadFor(peer, 20);
    Send("\xb3");
    link.Flush(0);
    EXPECT_EQ(ReadFor(peer, 50), std::string(prefix) == "cp437:" ? "\xb3" : "\u2502");
    EXPECT_FALSE(host::WireCharsetUnsaid(0));
    link.Deinit(0);
    close(ours);
    close(peer);
    ours = peer = -1;
  }
  host::ResetDefaultPortSetting();
}

// A TCP listener on a free loopback port: its descriptor and address.
void ListenOnLoopback(int& listener, sockaddr_in& a) {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
}

// A board that waits for the door to connect back: the driver connects to
// it and speaks raw on the connection; a port nobody listens on fails Init.
TEST_F(LinkTest, TcpConnectsBackToTheWaitingBoard) {
  int listener = -1;
  sockaddr_in a{};
  ASSERT_NO_FATAL_FAILURE(ListenOnLoopback(listener, a));
  const int port = ntohs(a.sin_port);
  {
    EnvGuard g("FOSSIL_COM1", "tcp:" + std::to_string(port));
    ASSERT_EQ(link.Init(0), kFossilSignature);
  }
  peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(link.Status(0) & st::kCarrier);
  Send("door\xff");
  link.Flush(0);
  EXPECT_EQ(ReadFor(peer, 100), "door\xff") << "no telnet unless asked";
  WriteAll(peer, "key");
  EXPECT_EQ(ReadFor(peer, 50), "");
  double until = Seconds() + 2;
  std::string got;
  while (got.size() < 3 && Seconds() < until) got += ReceiveAll();
  EXPECT_EQ(got, "key");
  close(peer);
  peer = -1;
  until = Seconds() + 2;
  while ((link.Status(0) & st::kCarrier) && Seconds() < until) usleep(1000);
  EXPECT_FALSE(link.Status(0) & st::kCarrier) << "the board closing is the caller gone";
  link.Deinit(0);
  close(listener);
  EnvGuard nobody("FOSSIL_COM1", "tcp:" + std::to_string(port));
  EXPECT_NE(link.Init(0), kFossilSignature);
}

// The board's TCP socket, handed over as fd:N: small writes leave at once
// while the door has it (an answer to a key is not held back behind the
// acknowledgement of the frame before it), and it is given back as it was.
TEST_F(LinkTest, ABoardsTcpSocketSendsAtOnceWhileOpenAndIsGivenBackAsItWas) {
  int listener = -1;
  sockaddr_in a{};
  ASSERT_NO_FATAL_FAILURE(ListenOnLoopback(listener, a));
  peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ours = accept(listener, nullptr, nullptr);
  ASSERT_GE(ours, 0);
  const auto noDelay = [&] {
    int v = -1;
    socklen_t n = sizeof v;
    EXPECT_EQ(getsockopt(ours, IPPROTO_TCP, TCP_NODELAY, &v, &n), 0);
    return v != 0;
  };
  ASSERT_FALSE(noDelay());
  EnvGuard g("FOSSIL_COM1", "fd:" + std::to_string(ours));
  ASSERT_EQ(link.Init(0), kFossilSignature);
  EXPECT_TRUE(noDelay());
  link.Deinit(0);
  EXPECT_FALSE(noDelay());
  close(listener);
}

TEST_F(LinkTest, SettingsThatNameNothingUsableFailInit) {
  int notATty = open("/dev/null", O_RDWR);
  ASSERT_GE(notATty, 0);
  const char* bad[] = {
      "fd:999", "bogus", "", "fd:", "fd:-1", "fd:3x", "telnet:", "utf8:", "utf8:bogus",
      "telnet:utf8:stdio", "/nonexistent/ttyS0", "/dev/null", "dev/ttyS0",
  };
  for (const char* s : bad) {
    SCOPED_TRACE(s);
    EnvGuard g("FOSSIL_COM1", s);
    EXPECT_NE(link.Init(0), kFossilSignature);
    EXPECT_EQ(link.Status(0), 0);
    Send("x");  // harmless on a port that did not open
  }
  close(notATty);
}

TEST_F(LinkTest, PortsAreNamedByTheirComNumber) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ours = sv[0];
  peer = sv[1];
  EnvGuard com3("FOSSIL_COM3", "fd:" + std::to_string(ours));
  EnvGuard com1bad("FOSSIL_COM1", "fd:999");
  ASSERT_EQ(link.Init(2), kFossilSignature);
  link.Send(2, reinterpret_cast<const std::uint8_t*>("3"), 1);
  link.Flush(2);
  EXPECT_EQ(ReadFor(peer, 50), "3");
  EXPECT_NE(link.Init(0), kFossilSignature);
  link.Deinit(2);
  EXPECT_EQ(link.Status(2), 0);
}

// What start-up asks of a descriptor a board says it left open.
TEST(DescriptorTest, OpenAndSocket) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  EXPECT_TRUE(host::DescriptorIsOpen(sv[0]));
  EXPECT_TRUE(host::DescriptorIsSocket(sv[0]));
  EXPECT_TRUE(host::DescriptorIsOpen(pipes[0]));
  EXPECT_FALSE(host::DescriptorIsSocket(pipes[0]));
  for (int fd : {sv[0], sv[1], pipes[0], pipes[1]}) close(fd);
  EXPECT_FALSE(host::DescriptorIsOpen(sv[0]));
  EXPECT_FALSE(host::DescriptorIsSocket(sv[0]));
  EXPECT_FALSE(host::DescriptorIsOpen(-1));
  EXPECT_FALSE(host::DescriptorIsSocket(-1));
}

TEST_F(LinkTest, Port255IsTheSessionWithoutACaller) {
  EnvGuard g("FOSSIL_COM256", "bogus");
  link.Init(255);
  EXPECT_EQ(link.Status(255), 0);
  link.Send(255, reinterpret_cast<const std::uint8_t*>("x"), 1);
  link.Flush(255);
  EXPECT_EQ(link.Receive(255), 0);
  link.SetDtr(255, false);
  link.Purge(255);
  link.Break(255, true);
  link.Break(255, false);
  link.Deinit(255);
  EXPECT_EQ(link.Status(255), 0);
}

TEST_F(LinkTest, WhichSettingsAreStandardInputAndOutput) {
  struct Case {
    std::optional<std::string> setting;
    bool stdio;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"stdio", true}, {"utf8:stdio", true}, {"telnet:stdio", true},
      {"fd:3", false},      {"/dev/ttyS0", false}, {"bogus", false}, {"tcp:5000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("(unset)"));
    EnvGuard g("FOSSIL_COM1", c.setting);
    EXPECT_EQ(host::LinkUsesStdio(0), c.stdio);
  }
  EXPECT_FALSE(host::LinkUsesStdio(255));
}

// Whether a descriptor is the port's connection: another copy of the
// descriptor fd:N names, the device a path names (opened anew), standard
// input or output for stdio; never an unrelated file or a closed descriptor.
TEST_F(LinkTest, WhichDescriptorIsThePortsConnection) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int copy = dup(sv[0]);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string device = ttyname(slave);
  int deviceAgain = open(device.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(deviceAgain, 0);
  struct Case {
    std::string setting;
    int fd;
    bool same;
  };
  const Case cases[] = {
      {"fd:" + std::to_string(sv[0]), copy, true},
      {"telnet:fd:" + std::to_string(sv[0]), sv[0], true},
      {"fd:" + std::to_string(sv[0]), sv[1], false},   // the other end
      {"fd:" + std::to_string(sv[0]), 999, false},     // not open
      {device, deviceAgain, true},
      {device, copy, false},
      {"stdio", 1, true},
      {"stdio", copy, false},
      {"bogus", sv[0], false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting + " against " + std::to_string(c.fd));
    EnvGuard g("FOSSIL_COM1", c.setting);
    EXPECT_EQ(host::LinkUsesDescriptor(0, c.fd), c.same);
  }
  EXPECT_FALSE(host::LinkUsesDescriptor(255, 1));
  for (int fd : {sv[0], sv[1], copy, master, slave, deviceAgain}) close(fd);
}

// A pseudo-terminal: the driver opens the slave by its path, the test plays
// the caller on the master.
class PtyLinkTest : public LinkTest {
 protected:
  int master = -1, slave = -1;
  termios original{};

  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &original), 0);
  }
  void TearDown() override {
    LinkTest::TearDown();
    if (master >= 0) close(master);
    close(slave);
  }
  void OpenDevice() {
    setenv("FOSSIL_COM1", ttyname(slave), 1);
    ASSERT_EQ(link.Init(0), kFossilSignature);
  }
};

TEST_F(PtyLinkTest, DeviceIsRawAndGivenBackAtDeinit) {
  OpenDevice();
  termios now{};
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_FALSE(now.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&original));

  EXPECT_TRUE(link.Status(0) & st::kCarrier);
  Send("a\nb\xb3");
  link.Flush(0);
  EXPECT_EQ(ReadFor(master, 50), "a\nb\xb3");  // no CR added, 8 bits through
  WriteAll(master, "x\x03\r\x7f");
  EXPECT_EQ(ReceiveAll(), "x\x03\r\x7f");  // no signal, no CR-to-LF, no editing
  EXPECT_TRUE(link.Status(0) & st::kOutputEmpty);
  link.Break(0, true);
  link.Break(0, false);

  link.Deinit(0);
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_EQ(now.c_lflag, original.c_lflag);
  EXPECT_EQ(now.c_iflag, original.c_iflag);
  EXPECT_EQ(now.c_oflag, original.c_oflag);
}

TEST_F(PtyLinkTest, HangUpOfTheOtherEndIsCarrierLoss) {
  OpenDevice();
  ASSERT_TRUE(link.Status(0) & st::kCarrier);
  close(master);
  master = -1;
  Waited();
  EXPECT_FALSE(link.Status(0) & st::kCarrier);
  EXPECT_EQ(link.Receive(0), 0);  // no wait for a caller who is gone
}

TEST_F(PtyLinkTest, LoweringDtrOnATerminalWithoutModemLinesEndsTheLine) {
  OpenDevice();
  link.SetDtr(0, false);
  EXPECT_FALSE(link.Status(0) & st::kCarrier);
}

// Runs body in a child process and returns its exit code (-1 when it did not
// end normally).
template <class Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LinkTest, StdioIsTheDefaultAndEndsWithTheInput) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  peer = sv[1];
  WriteAll(peer, "hi\n");
  shutdown(peer, SHUT_WR);
  int code = InChild([&] {
    close(sv[1]);
    dup2(sv[0], 0);
    dup2(sv[0], 1);
    close(sv[0]);
    unsetenv("FOSSIL_COM1");
    if (!host::LinkUsesStdio(0)) return 10;
    if (link.Init(0) != kFossilSignature) return 11;
    std::string line;
    while (link.Status(0) & st::kCarrier) {
      if (!(link.Status(0) & st::kDataWaiting)) continue;
      line.push_back(static_cast<char>(link.Receive(0)));
    }
    std::string reply = "got:" + line;
    link.Deinit(0);
    // Input ended, but output still works: a fresh Init writes the answer.
    if (link.Init(0) != kFossilSignature) return 12;
    link.Send(0, reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size());
    link.Deinit(0);  // what is still buffered leaves at Deinit
    return 0;
  });
  close(sv[0]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFor(peer, 200), "got:hi\n");
}

TEST_F(LinkTest, StdioTerminalIsRawWhileOpenAndGivenBackAtExit) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios original{};
  ASSERT_EQ(tcgetattr(slave, &original), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    if (link.Init(0) != kFossilSignature) _exit(11);
    link.Send(0, reinterpret_cast<const std::uint8_t*>("R"), 1);
    link.Flush(0);
    std::uint8_t b = link.Receive(0);
    link.Send(0, &b, 1);
    link.Flush(0);
    std::exit(0);  // no Deinit: the exit hook gives the terminal back
  }
  EXPECT_EQ(ReadUntil(master, 'R'), "");
  termios during{};
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_FALSE(during.c_lflag & (ICANON | ISIG));
  WriteAll(master, "\x03");  // raw: the byte, not an interrupt
  EXPECT_EQ(ReadFor(master, 500), "\x03");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, original.c_lflag);
  close(master);
  close(slave);
}

}  // namespace
