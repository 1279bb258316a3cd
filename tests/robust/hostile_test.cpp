// The real door against what other people and bad luck leave in its way:
// another node's message full of terminal sequences, symbolic links planted
// as the session's UserDoes file and as the node's message file, a node message file of hundreds of
// megabytes, and FIFOs in place of the files the door opens. Each gives its
// message or its default, never a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/e2e/door_session.h"

namespace {

namespace fs = std::filesystem;
using e2e::DoorSession;
using e2e::SessionOptions;

SessionOptions Options(std::function<void(const fixture::TempBoard&)> prepare, std::string board = {}) {
  SessionOptions o;
  o.link = e2e::Link::kSocket;
  o.board = "users.bbs=Ann Lee;Annie;Oslo;12;345;100\nusers.bbs=Bo Jones;Bojo;Lund;1;2;20\n" + board;
  o.config = {"", "100", "N", "7", "-= pRIVATE =-", "0"};
  o.prepare = std::move(prepare);
  return o;
}

bool Up(DoorSession& s) { return s.CallerShows("PaGE [1/", 8000) && s.CallerShows("[EXIT]"); }

// The caller chooses EXIT (left from NEXT) and the door ends.
int ExitByTheBar(DoorSession& s) {
  s.CallerLeft();
  s.CallerEnter();
  return s.WaitExit(8000);
}

// The peak resident memory of a process, in kilobytes (VmHWM), or -1.
long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Another node's message with a window-title change (OSC), a device status
// request the caller's terminal would answer as typed keys (DSR), the
// alternate screen and a bell: the caller is sent none of it, both screens
// show dots, and the message waits for Enter (^A) as a message may.
TEST(HostileTest, NodeMessageSequencesShowAsDotsAndReachNoTerminal) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  DoorSession s(Options([](const fixture::TempBoard& t) {
    fixture::WriteBytes(t.board + "/NODE1.RA",
                        "Hi\x1b]0;owned\x07 there\x1b[6n\x1b[?1049h`F14:yellow\x06W\x01\r\n");
  }));
  ASSERT_TRUE(s.Made());
  const std::string shown = "Hi.]0;owned. there.[6n.[?1049hyellowJohn";
  ASSERT_TRUE(s.CallerShows(shown)) << s.Caller().Text();
  EXPECT_TRUE(s.DrawnShows(shown)) << s.Drawn().Text();
  // From the first screen on: before it, start-up asks the caller's
  // terminal itself whether it shows UTF-8 (with a DSR of its own).
  const std::string& all = s.CallerBytes();
  const std::string sent = all.substr(std::min(all.find("\x1b[2J"), all.size()));
  for (const char* seq : {"\x1b]", "\x1b[6n", "\x1b[?1049h", "\x07"})
    EXPECT_EQ(sent.find(seq), std::string::npos) << "sent to the caller: " << testing::PrintToString(std::string(seq));
  s.CallerEnter();
  ASSERT_TRUE(Up(s)) << s.Caller().Text();
  EXPECT_FALSE(fs::exists(s.Board() + "/NODE1.RA"));
  EXPECT_EQ(ExitByTheBar(s), 0);
}

// A symbolic link planted where the door writes its UserDoes file: the file
// it points to stays untouched, and so does the link.
TEST(HostileTest, APlantedUserDoesLinkLeavesItsTargetUntouched) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  DoorSession s(Options([](const fixture::TempBoard& t) {
    fixture::WriteBytes(t.root + "/precious.txt", "the sysop's own file\n");
    fs::create_symlink(t.root + "/precious.txt", t.board + "/UserDoes.1");
  }));
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(Up(s)) << s.Caller().Text();
  EXPECT_EQ(ExitByTheBar(s), 0);
  EXPECT_EQ(fixture::ReadBytes(s.Root() + "/precious.txt"), "the sysop's own file\n");
  EXPECT_TRUE(fs::is_symlink(s.Board() + "/UserDoes.1"));
  EXPECT_NE(fixture::ReadBytes(s.ExitInfoPath()), s.ExitInfoBefore()) << "EXITINFO.BBS was written back";
  EXPECT_EQ(s.Log().find("Runtime error"), std::string::npos) << s.Log();
}

// A symbolic link planted as the node's message file, pointing at a file the
// door's user may read: nothing of it reaches either screen, and the link
// and its target both stay.
TEST(HostileTest, APlantedNodeMessageLinkShowsNothingOfItsTarget) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  DoorSession s(Options([](const fixture::TempBoard& t) {
    fixture::WriteBytes(t.root + "/secret.txt", "the sysop's secret line\r\n");
    fs::create_symlink(t.root + "/secret.txt", t.board + "/NODE1.RA");
  }));
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(Up(s)) << s.Caller().Text();
  EXPECT_EQ(s.CallerBytes().find("secret"), std::string::npos) << s.Caller().Text();
  EXPECT_EQ(s.Drawn().Text().find("secret"), std::string::npos) << s.Drawn().Text();
  EXPECT_EQ(ExitByTheBar(s), 0);
  EXPECT_TRUE(fs::is_symlink(s.Board() + "/NODE1.RA"));
  EXPECT_EQ(fixture::ReadBytes(s.Root() + "/secret.txt"), "the sysop's secret line\r\n");
}

// A caller who types ahead and then stops reading: two thousand "i"s, the
// credits screen and the list again and again, none of it taken. The door neither spins on
// the input it has no room for nor takes a growing TCP send buffer for a
// caller who reads (TCP counts as taken only what the caller's system has
// acknowledged): the stall rule ends the node within its window (made short
// here) on TCP and on a socket pair alike.
TEST(HostileTest, ACallerWhoStopsReadingEndsByTheStallRuleWithoutSpinning) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  for (e2e::Link link : {e2e::Link::kTcp, e2e::Link::kSocket}) {
    SCOPED_TRACE(link == e2e::Link::kTcp ? "TCP" : "socket pair");
    SessionOptions o = Options(nullptr, "exitinfo.baud=38400\n");
    o.link = link;
    o.env = {"FOSSIL_STALL_SECONDS=2"};
    // A caller's system that buffers little (it acknowledges what it
    // buffers), so that the window starts soon.
    if (link == e2e::Link::kTcp) o.socketBuffer = 8192;
    DoorSession s(o);
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(Up(s)) << s.Caller().Text();
    s.ReadCaller(false);
    const auto start = e2e::Clock::now();
    s.CallerTypes(std::string(2000, 'i'));
    const int code = s.WaitExit(40000);
    const double seconds = std::chrono::duration<double>(e2e::Clock::now() - start).count();
    EXPECT_EQ(code, 0);
    EXPECT_LT(seconds, 10.0) << "the node was held";
    EXPECT_LT(s.CpuSeconds(), 0.5 * seconds + 0.5) << "the door spun for " << seconds << " s";
    EXPECT_NE(s.Log().find("Carrier lost."), std::string::npos) << s.Log() << s.Drawn().Text();
  }
}

// Something planted where the door makes its monitor socket (a symbolic
// link, a file) is left as it is, the session goes on, and the board's log
// says why there is no monitor socket.
TEST(HostileTest, ThingsInTheMonitorSocketsPlaceStayAndTheLogSaysWhy) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  struct Case { const char* what; bool link; const char* reason; } cases[] = {
      {"a symbolic link", true, "a symbolic link is in its place"},
      {"a file", false, "another file is in its place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool link = c.link;
    DoorSession s(Options([link](const fixture::TempBoard& t) {
      fixture::WriteBytes(t.root + "/target.txt", "kept\n");
      const std::string at = t.node + "/dolk-monitor-1.sock";
      if (link) fs::create_symlink(t.root + "/target.txt", at);
      else fixture::WriteBytes(at, "a file\n");
    }));
    ASSERT_TRUE(s.Made());
    ASSERT_TRUE(Up(s)) << s.Caller().Text();
    EXPECT_EQ(ExitByTheBar(s), 0);
    const std::string at = s.Node() + "/dolk-monitor-1.sock";
    EXPECT_NE(s.Log().find("No monitor socket at " + at + ": " + c.reason + "."), std::string::npos) << s.Log();
    EXPECT_EQ(fs::symlink_status(at).type(), link ? fs::file_type::symlink : fs::file_type::regular);
    EXPECT_EQ(fixture::ReadBytes(s.Root() + "/target.txt"), "kept\n");
  }
}

// A node message file of 300 MB (sparse: one enormous line of NUL bytes
// between two short ones) is read a line at a time: the door's memory stays
// flat, far below the file's size, and the lines after it still show.
TEST(HostileTest, AHugeNodeMessageFileIsReadWithFlatMemory) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  constexpr long kFileBytes = 300L << 20;
  DoorSession s(Options([](const fixture::TempBoard& t) {
    const std::string path = t.board + "/NODE1.RA";
    fixture::WriteBytes(path, "First line\r\n");
    fs::resize_file(path, kFileBytes);
    std::ofstream(path, std::ios::binary | std::ios::in | std::ios::ate) << "\r\nLast line\x01\r\n";
  }));
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(s.CallerShows("Last line", 60000)) << s.Caller().Text();
  EXPECT_TRUE(s.Caller().Shows("First line"));
  EXPECT_TRUE(s.Caller().Shows(std::string(80, '.')));  // the long line, cut to 255 dots
  long peak = PeakKilobytes(s.Pid());
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, kFileBytes / 1024 / 3) << "peak " << peak << " kB for a file of " << kFileBytes / 1024 << " kB";
  s.CallerEnter();
  ASSERT_TRUE(Up(s)) << s.Caller().Text();
  EXPECT_EQ(ExitByTheBar(s), 0);
}

// A FIFO in place of a file the door opens never blocks the start: each file
// gives the message or the default it gives when missing.
TEST(HostileTest, AFifoInPlaceOfAFileGivesItsMessage) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  struct Case {
    const char* file;     // under the root
    const char* screen;   // what the caller's or the local screen shows, "" for the list
    const char* logLine;  // a line the log must hold, "" for none
  } cases[] = {
      {"board/NODE1.RA", "", ""},
      {"board/USERS.BBS", "USERS.BBS not found!..", "USERS.BBS not found!.."},
      {"board/ENGLISH.RAL", "", ""},
      {"node/DORINFO1.DEF", "", "No DORINFO1.DEF found; using COM1."},
      {"node/EXITINFO.BBS", "Error opening EXITINFO.BBS! (READ)", ""},
      {"door/VOK_USER.CFG", "VOK_USER.CFG not found!..", "VOK_USER.CFG not found!.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = c.file;
    DoorSession s(Options([file](const fixture::TempBoard& t) {
      const std::string path = t.root + "/" + file;
      std::error_code ec;
      fs::remove(path, ec);
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }));
    ASSERT_TRUE(s.Made());
    if (std::string(c.screen).empty()) {
      ASSERT_TRUE(Up(s)) << s.Caller().Text() << s.Drawn().Text();
      EXPECT_EQ(ExitByTheBar(s), 0);
    } else {
      EXPECT_EQ(s.WaitExit(8000), 0);
      // Before the caller's link is open the message is the local screen's
      // alone (its capture at exit).
      std::optional<e2e::PcScreen> local = s.ReadCapture();
      EXPECT_TRUE(s.Caller().Shows(c.screen) || (local && local->Shows(c.screen)))
          << s.Caller().Text() << (local ? local->Text() : "no capture");
    }
    if (*c.logLine) {
      EXPECT_NE(s.Log().find(c.logLine), std::string::npos) << s.Log();
    }
    EXPECT_EQ(s.Log().find("Runtime error"), std::string::npos) << s.Log();
    EXPECT_EQ(fs::status(s.Root() + "/" + file).type(), fs::file_type::fifo);
  }
}

// A FIFO at the screen capture's path: nothing is written into it, and the
// door still ends at EXIT instead of waiting for a reader.
TEST(HostileTest, AFifoAsTheScreenFileDoesNotHoldTheEnd) {
  if (!e2e::HaveBinary("vok_user")) GTEST_SKIP() << "the door (vok_user) is not built";
  DoorSession s(Options([](const fixture::TempBoard& t) { ASSERT_EQ(mkfifo((t.root + "/screen.bin").c_str(), 0600), 0); }));
  ASSERT_TRUE(s.Made());
  ASSERT_TRUE(Up(s)) << s.Caller().Text();
  EXPECT_EQ(ExitByTheBar(s), 0);
  EXPECT_EQ(fs::status(s.CapturePath()).type(), fs::file_type::fifo);
}

}  // namespace
