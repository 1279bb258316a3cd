// Callers whose terminals show UTF-8, with the real door: start-up asks an
// ANSI terminal whether it does when nothing says, and the first screen is
// sent as it shows; a UTF-8 caller's keys find a user on a CP437 line (a
// board that converts the door's output and passes keys through raw); and
// --utf8 holds for the connection FOSSIL_COM1 names.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/door_session.h"
#include "tests/e2e/host_session.h"

namespace e2e {
namespace {

const std::string kAsk = "\x1b[6n";
const std::string kCornerUtf8 = "\xe2\x94\x8c", kCornerCp437 = "\xda";  // the frame's top left
const std::string kSaysUtf8 = "The caller's terminal shows UTF-8: the link carries UTF-8.";

int Count(const std::string& in, const std::string& what) {
  int n = 0;
  for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

// The caller's screen as a terminal that shows UTF-8 draws every byte sent.
PcScreen AsUtf8Terminal(const std::string& bytes) {
  DrawnTerminal t;
  t.Feed(bytes);
  return t.Screen();
}

SessionOptions Options(Emulation e, std::string users = "users.bbs=Ann Lee;Annie;Oslo\n") {
  SessionOptions o;
  o.emulation = e;
  o.board = "user.security=100\n" + users;
  o.config = {"", "100", "N", "7", "-= pRIVATE =-", "0"};
  return o;
}

void Finish(DoorSession& s) {
  s.Signal(SIGTERM);
  ExpectSessionEnd(s, s.WaitExit(), "Terminated by signal SIGTERM.", 10);
}

// Asked once, before the first screen: the first screen goes in what the
// terminal shows, and the test character is gone from it. Keys typed with
// the answer do not hide it; no answer keeps CP437 after half a second.
TEST(CallerCharsetTest, StartUpAsksAnAnsiTerminalWhetherItShowsUtf8) {
  struct Case {
    const char* name;
    Emulation emulation;
    std::string answer;  // typed once the question has come
    bool asked, utf8;
  } cases[] = {
      {"a UTF-8 terminal", Emulation::kAnsi, "\x1b[2;2R", true, true},
      {"a UTF-8 terminal, a key typed before it answers", Emulation::kAnsi, "\x1b[B\x1b[2;2R", true, true},
      {"a CP437 terminal", Emulation::kAnsi, "\x1b[2;3R", true, false},
      {"a terminal that does not answer", Emulation::kAnsi, "", true, false},
      {"an AVATAR terminal is not asked", Emulation::kAvatar, "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorSession s(Options(c.emulation));
    ASSERT_TRUE(s.Made());
    if (c.asked) {
      ASSERT_TRUE(s.WaitFor([&] { return s.CallerBytes().find(kAsk) != std::string::npos; }, 8000));
      const auto askedAt = Clock::now();
      s.CallerTypes(c.answer);
      ASSERT_TRUE(s.WaitFor([&] { return s.CallerBytes().find("\x1b[2J") != std::string::npos; }, 5000));
      const double tookMs = std::chrono::duration<double, std::milli>(Clock::now() - askedAt).count();
      if (c.answer.empty()) {
        EXPECT_GE(tookMs, 400);
        EXPECT_LT(tookMs, 3000);
      }
    }
    auto caller = [&] { return c.utf8 ? AsUtf8Terminal(s.CallerBytes()) : s.Caller(); };
    ASSERT_TRUE(s.WaitFor([&] { return caller().Shows("PaGE [1/1]") && caller().Shows("Ann Lee"); }, 8000))
        << caller().Text();
    s.Settle(200, 2000);
    std::optional<PcScreen> cap = s.Capture();
    ASSERT_TRUE(cap.has_value());
    EXPECT_EQ(Differences(caller(), *cap, 1, 23), "") << caller().Text() << cap->Text();
    const std::string& sent = s.CallerBytes();
    EXPECT_EQ(Count(sent, kAsk), c.asked ? 1 : 0);
    if (c.emulation == Emulation::kAnsi) {
      EXPECT_EQ(sent.find(c.utf8 ? kCornerCp437 : kCornerUtf8), std::string::npos);
      EXPECT_NE(sent.find(c.utf8 ? kCornerUtf8 : kCornerCp437), std::string::npos);
    }
    EXPECT_EQ(s.Log().find(kSaysUtf8) != std::string::npos, c.utf8) << s.Log();
    Finish(s);
  }
}

// A board that converts the door's CP437 for a UTF-8 caller shows the test
// character as two (the door stays CP437) and passes the caller's keys
// through as typed: "zoë" in UTF-8 finds Zoë, and so does a CP437 caller's.
TEST(CallerCharsetTest, AUtf8CallersKeysFindTheUserOnACp437Line) {
  DoorSession s(Options(Emulation::kAnsi,
                        "users.bbs=Ann Lee;Annie;Oslo\n"
                        "users.bbs=Zo\x89 O'Brien;Zed;Cork\n"
                        "users.bbs=Bo Jones;Bojo;Lund\n"));
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(s.WaitFor([&] { return s.CallerBytes().find(kAsk) != std::string::npos; }, 8000));
  s.CallerTypes("\x1b[2;3R");
  ASSERT_TRUE(s.CallerShows("PaGE [1/1]", 8000)) << s.Caller().Text();
  for (const std::string typed : {"zo\xc3\xab", "zo\x89"}) {
    SCOPED_TRACE(testing::PrintToString(typed));
    s.CallerChooses(6);
    ASSERT_TRUE(s.CallerShows("NAME TO SEARCH FOR: [")) << s.Caller().Text();
    s.CallerTypes(typed);
    ASSERT_TRUE(s.WaitFor([&] { return s.Caller().Row(21, 27, 29) == "zo\x89"; })) << s.Caller().Text();
    s.CallerEnter();
    ASSERT_TRUE(s.CallerShows("sMACK eNTER")) << s.Caller().Text();
    EXPECT_EQ(s.Caller().Row(9, 5, 15), "Zo\x89 O'Brien");
    EXPECT_EQ(s.Caller().Row(10, 5, 15), std::string(11, ' '));
    s.CallerEnter();
    ASSERT_TRUE(s.CallerShows("[END OF SEARCH]"));
    ASSERT_TRUE(s.WaitFor([&] { return s.Caller().Row(9, 5, 11) == "Ann Lee"; })) << s.Caller().Text();
  }
  EXPECT_EQ(s.CallerBytes().find(kCornerUtf8), std::string::npos);
  Finish(s);
}

// Synchronet's socket door with the socket named by FOSSIL_COM1: --utf8
// puts UTF-8 on it and nothing is asked, unless the variable says CP437.
TEST(CallerCharsetTest, Utf8OnTheCommandLineHoldsForTheConnectionTheVariableNames) {
  struct Case {
    const char* fossil;
    bool utf8;
  } cases[] = {{"fd:9", true}, {"cp437:fd:9", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fossil);
    HostOptions o;
    o.dropFiles = {{"synchronet-3.22a/native-socket/DOOR32.SYS", "DOOR32.SYS"}};
    o.dropDir = "sbbs/node2";
    o.attach = Attach::kInheritedSocket;
    o.socketFd = 9;
    o.args = {"-D", "{DROPDIR}DOOR32.SYS", "--utf8"};
    o.env = {"SBBSNODE={DROPDIR}", "SBBSCTRL={ROOT}sbbs/ctrl/", std::string("FOSSIL_COM1=") + c.fossil};
    HostSession s(o);
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(s.Start());
    auto caller = [&] { return c.utf8 ? AsUtf8Terminal(s.CallerBytes()) : s.Caller(); };
    ASSERT_TRUE(s.WaitFor([&] { return caller().Shows("PaGE [1/1]") && caller().Shows("Ann Lee"); }, 8000))
        << caller().Text();
    const std::string& sent = s.CallerBytes();
    EXPECT_EQ(sent.find(kAsk), std::string::npos);
    EXPECT_NE(sent.find(c.utf8 ? kCornerUtf8 : kCornerCp437), std::string::npos);
    EXPECT_EQ(sent.find(c.utf8 ? kCornerCp437 : kCornerUtf8), std::string::npos);
    s.HangUp();
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

}  // namespace
}  // namespace e2e
