// Asking the caller's terminal whether it shows UTF-8: what the answers
// mean, the bound on the wait, the keys typed meanwhile; and at start-up,
// who is asked and what the link then carries, on the real serial driver.
#include "kit/session/charset_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "platform/link_setting.h"
#include "tests/kit/session/session_fixture.h"
#include "tests/kit/session/timed_link.h"

namespace {

using namespace std::string_literals;
using session_test::MsClock;
using session_test::TimedLink;

const std::string kTest = "\x1b[2;1H\xc3\xa4\x1b[6n\x1b[2;1H  \x1b[2;1H";

class CharsetProbeTest : public session_test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Remote();
    ExitInfo.SetTimeLimit(100);
  }
};

// The answer as the terminal gives it, at some moment after the question;
// what the caller types around it reaches the key queue.
TEST_F(CharsetProbeTest, TheCursorsColumnSaysWhetherTheTerminalShowsUtf8) {
  struct Case {
    const char* name;
    std::string bytes;  // what the terminal sends, in one burst
    std::uint64_t at;   // ms after the question
    TerminalAnswer want;
    std::string keys;   // what the key queue holds once every byte is taken
  } cases[] = {
      {"one column: UTF-8", "\x1b[2;2R", 30, TerminalAnswer::kUtf8, ""},
      {"two columns: CP437", "\x1b[2;3R", 30, TerminalAnswer::kNotUtf8, ""},
      {"three columns", "\x1b[2;4R", 30, TerminalAnswer::kNotUtf8, ""},
      {"at the end of the wait", "\x1b[2;2R", 490, TerminalAnswer::kUtf8, ""},
      {"too late, and then no key", "\x1b[2;2R", 520, TerminalAnswer::kNone, ""},
      {"no answer", "", 0, TerminalAnswer::kNone, ""},
      {"a column that tells nothing", "\x1b[2;9R", 30, TerminalAnswer::kNone, ""},
      {"another row: the place was not taken", "\x1b[7;2R", 30, TerminalAnswer::kNone, ""},
      {"keys before and after it", "ab\x1b[A\x1b[2;2Rc\r", 30, TerminalAnswer::kUtf8, "ab\0\x48" "c\r"s},
      {"keys, and no answer", "xy", 30, TerminalAnswer::kNone, "xy"},
  };
  MsClock clock;
  clock.waitStepMs = 10;  // a wait ends at the next arrival at the latest
  TimedLink link(clock);
  host::ScopedHost<host::Clock> useClock(clock);
  host::ScopedLink useLink(link);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyInput.RemoteKeyQueue.clear();
    link.sent.clear();
    clock.waits = clock.longestWaitMs = 0;
    const std::uint64_t t0 = clock.ms;
    link.Arrive(t0 + c.at, c.bytes);
    EXPECT_EQ(AskTerminalCharset(), c.want);
    EXPECT_EQ(link.sent, kTest);
    // The wait ends with the answer, else after its bound, and blocks
    // meanwhile, never longer than the time left.
    const std::uint64_t took = clock.ms - t0;
    const bool answered = c.bytes.find("\x1b[") != std::string::npos && c.at < kCharsetAnswerMs;
    if (!answered) {
      EXPECT_GE(took, kCharsetAnswerMs);
      EXPECT_LE(took, kCharsetAnswerMs + 60);
    } else {
      EXPECT_LE(took, c.at + 20);
    }
    EXPECT_GT(clock.waits, 0u);
    EXPECT_LE(clock.longestWaitMs, kCharsetAnswerMs);
    while (!link.bytes.empty()) {
      clock.ms = std::max(clock.ms, link.bytes.front().first);
      DoorKeyPressed();
    }
    EXPECT_EQ(std::string(KeyInput.RemoteKeyQueue.view()), c.keys);
  }
}

// At 300 baud the question and its answer take more than a second on the
// line: the wait is that much longer.
TEST_F(CharsetProbeTest, OnASlowLineTheAnswerHasTheTimeItTakesToTravel) {
  ExitInfo.SetBaudRate(300);
  MsClock clock;
  clock.waitStepMs = 10;  // a wait ends at the next arrival at the latest
  TimedLink link(clock);
  host::ScopedHost<host::Clock> useClock(clock);
  host::ScopedLink useLink(link);
  link.Arrive(1500, "\x1b[2;2R");
  EXPECT_EQ(AskTerminalCharset(), TerminalAnswer::kUtf8);
  const std::uint64_t t0 = clock.ms;
  EXPECT_EQ(AskTerminalCharset(), TerminalAnswer::kNone);
  EXPECT_GE(clock.ms - t0, 1500u);
  EXPECT_LE(clock.ms - t0, 2000u);
}

// A socket pair as the caller's connection, the real serial driver behind
// the kit's link calls.
class StartUpProbeTest : public CharsetProbeTest {
 protected:
  void TearDown() override {
    FossilDeinit();
    for (int fd : {ours, peer})
      if (fd >= 0) close(fd);
    unsetenv("FOSSIL_COM1");
    host::ResetDefaultPortSetting();
    CharsetProbeTest::TearDown();
  }
  void Open(const std::string& prefix) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ours = sv[0];
    peer = sv[1];
    setenv("FOSSIL_COM1", (prefix + "fd:" + std::to_string(ours)).c_str(), 1);
    ASSERT_TRUE(FossilInit());
  }
  // What the caller's end has received.
  std::string Received() {
    std::string got;
    pollfd p{peer, POLLIN, 0};
    char buf[512];
    while (poll(&p, 1, 30) > 0) {
      ssize_t n = read(peer, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  void Answer(const std::string& s) { ASSERT_EQ(write(peer, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

  host::ScopedLink linux_{host::LinuxLink()};
  int ours = -1, peer = -1;
};

// Only an ANSI caller on a line whose character set nothing has said is
// asked; a terminal that shows UTF-8 gets UTF-8 from then on, also after a
// program run has reopened the port.
TEST_F(StartUpProbeTest, AnAnsiCallerWhoseCharsetNobodySaidIsAsked) {
  struct Case {
    const char* name;
    std::string prefix;
    bool ansi, avatar, local;
    std::string answer;
    bool asked, utf8;
  } cases[] = {
      {"ANSI, a UTF-8 terminal", "", true, false, false, "\x1b[2;2R", true, true},
      {"ANSI over telnet, a CP437 terminal", "telnet:", true, false, false, "\x1b[2;3R", true, false},
      {"ANSI, no answer", "", true, false, false, "", true, false},
      {"AVATAR is not asked", "", true, true, false, "\x1b[2;2R", false, false},
      {"plain is not asked", "", false, false, false, "\x1b[2;2R", false, false},
      {"the setting says CP437", "cp437:", true, false, false, "\x1b[2;2R", false, false},
      {"the setting says UTF-8", "utf8:", true, false, false, "\x1b[2;3R", false, true},
      {"a local session", "", true, false, true, "\x1b[2;2R", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKeyInput();
    ResetRemoteLink();
    SetPort(0);
    Open(c.prefix);
    Session.LocalMode = c.local;
    Terminal.AnsiMode = c.ansi;
    Terminal.AvatarMode = c.avatar;
    Received();  // telnet's opening
    Answer(c.answer);
    FindCallerCharset();
    const std::string asked = Received();
    EXPECT_EQ(asked == kTest, c.asked) << testing::PrintToString(asked);
    Session.LocalMode = false;
    SendString("\xb3");
    FlushLinkOutput();
    EXPECT_EQ(Received(), c.utf8 ? "\xe2\x94\x82" : "\xb3");
    if (c.asked && c.utf8) {
      EXPECT_NE(ReadFile("ra.log").find("The caller's terminal shows UTF-8: the link carries UTF-8."),
                std::string::npos);
      FossilDeinit();
      ASSERT_TRUE(FossilInit());
      SendString("\xb3");
      FlushLinkOutput();
      EXPECT_EQ(Received(), "\xe2\x94\x82") << "after the port was reopened";
    }
    FossilDeinit();
    close(ours);
    close(peer);
    ours = peer = -1;
  }
}

}  // namespace
