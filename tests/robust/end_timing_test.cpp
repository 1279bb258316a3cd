// The real door ended at random moments: SIGTERM, SIGINT, SIGHUP or the
// caller hanging up, at a delay drawn from a fixed seed after its signal
// handlers are in place (its start, the display file, the first page, a
// key being answered). Every end goes through the exit path: its log line,
// EXITINFO.BBS written back whole with no byte the session does not own
// changed, UserOn.BBS as the board wrote it, no UserDoes file left, exit
// code 0, and never a death by signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

#include "tests/e2e/door_session.h"

namespace {

namespace fs = std::filesystem;
using e2e::DoorSession;

// True once pid catches sig (SigCgt in /proc/pid/status): the handler is in
// place and the signal can no longer meet the default action.
bool Catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

TEST(EndTimingTest, EndsAtRandomMomentsAlwaysRunTheExitPath) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  struct End { int sig; const char* logLine; };  // sig 0: the caller hangs up
  const End ends[] = {{SIGTERM, "Terminated by signal SIGTERM."},
                      {SIGINT, "Terminated by signal SIGINT."},
                      {SIGHUP, "Carrier lost."},
                      {0, "Carrier lost."}};
  std::mt19937 random(21);
  for (int run = 0; run < 16; ++run) {
    const End& end = ends[random() % 4];
    const int delayMs = static_cast<int>(random() % 1200);
    const bool typing = random() % 2 == 0;  // the caller moves the bar meanwhile
    SCOPED_TRACE("run " + std::to_string(run) + ": " + end.logLine + " (" + std::to_string(end.sig) +
                 ") after " + std::to_string(delayMs) + " ms" + (typing ? ", typing" : ""));
    e2e::SessionOptions o;
    o.link = e2e::Link::kTelnet;
    o.board = "users.bbs=Ann Lee;Annie;Oslo;12;345;100\nusers.bbs=Bo Jones;Bojo;Lund;1;2;20\n";
    o.config = {"", "100", "N", "7", "-= pRIVATE =-", "0"};
    DoorSession s(o);
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(s.WaitFor([&] { return Catches(s.Pid(), SIGTERM) && Catches(s.Pid(), SIGHUP); }, 8000));
    const auto at = e2e::Clock::now() + std::chrono::milliseconds(delayMs);
    // A key every 100 ms at most, as a person types.
    auto nextKey = e2e::Clock::now();
    while (e2e::Clock::now() < at) {
      if (typing && e2e::Clock::now() >= nextKey) {
        s.CallerRight();
        nextKey += std::chrono::milliseconds(100);
      }
      s.Pump(20);
    }
    if (end.sig == 0) s.HangUp();
    else s.Signal(end.sig);
    const int code = s.WaitExit(10000);
    EXPECT_EQ(code, 0);
    const std::string log = s.Log();
    EXPECT_NE(log.find(std::string(end.logLine) + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
    const std::string before = s.ExitInfoBefore(), after = fixture::ReadBytes(s.ExitInfoPath());
    EXPECT_EQ(e2e::UntouchedDifferences(before, after), "");
    EXPECT_NE(after.substr(e2e::ExitInfoFields::kWriteTime, 6), before.substr(e2e::ExitInfoFields::kWriteTime, 6))
        << "EXITINFO.BBS was not written back";
    const int page = static_cast<unsigned char>(after[e2e::ExitInfoFields::kStatusPage]);
    EXPECT_TRUE(page == 10 || page == static_cast<unsigned char>(before[e2e::ExitInfoFields::kStatusPage])) << page;
    EXPECT_EQ(fixture::ReadBytes(s.Board() + "/USERON.BBS"), s.UserOnBefore());
    EXPECT_FALSE(fs::exists(s.Board() + "/UserDoes.1"));
  }
}

// A signal that came before the door's handlers existed: a board that
// blocks the end signals while it starts the door hands them over pending,
// and the door takes each as soon as its handlers are in, through its exit
// path, never by the default action.
TEST(EndTimingTest, ASignalPendingAtTheStartEndsThroughTheExitPath) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  struct End { int sig; const char* logLine; } ends[] = {
      {SIGTERM, "Terminated by signal SIGTERM."}, {SIGINT, "Terminated by signal SIGINT."}, {SIGHUP, "Carrier lost."}};
  for (const End& end : ends) {
    SCOPED_TRACE(end.logLine);
    e2e::SessionOptions o;
    o.link = e2e::Link::kSocket;
    o.board = "users.bbs=Ann Lee;Annie;Oslo;12;345;100\n";
    o.config = {"", "100", "N", "7", "-= pRIVATE =-", "0"};
    o.pendingSignal = end.sig;
    DoorSession s(o);
    ASSERT_TRUE(s.Made());
    EXPECT_EQ(s.WaitExit(10000), 0);
    EXPECT_NE(s.Log().find(std::string(end.logLine) + "\r\n"), std::string::npos) << s.Log();
    EXPECT_FALSE(fs::exists(s.Board() + "/UserDoes.1"));
  }
}

}  // namespace
