// A sysop's first run: the real door started where no board can be found,
// with RA unset or naming nothing, or without EXITINFO.BBS. Each failure is
// seen: on the sysop's terminal when the door draws there, on standard error
// when no local terminal shows it (a terminal that may be the caller's, or
// output to a pipe); each leaves its log line; the exit code stays 0.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/screens.h"
#include "tests/support/board_fixture.h"
#include "util/cp437.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string BinaryPath(const std::string& name) { return std::string(DOLK_BINARY_DIR) + "/" + name; }

// How the sysop's side looks to the door.
enum class Side : std::uint8_t {
  kSysopTerminal,   // a terminal, the caller's link elsewhere (FOSSIL_COM1=telnet:fd:3)
  kMaybeCallers,    // a terminal and FOSSIL_COM1 unset: the caller could be on it
  kPipes,           // no terminal; standard output is a pipe
};

struct Scenario {
  const char* name;
  bool board;             // a board made by the fixture tool, started in its node directory
  const char* ra;         // RA below the temporary root; nullptr: unset
  std::string text;       // the board's line
  std::string detail;     // what the line below says ("@" the start directory, "^" the root)
  bool boardLog;          // the line goes to the board's log, not DOLK.LOG beside the door
};

class StartFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(BinaryPath("vok_user").c_str(), X_OK) != 0) GTEST_SKIP() << "vok_user is not built";
    fs::create_directories(t.root + "/door");
    fs::create_directories(t.root + "/empty");
    // The door in a directory of its own, by a symbolic link (not resolved:
    // its directory is this one).
    fs::create_symlink(BinaryPath("vok_user"), t.root + "/door/vok_user");
  }

  std::string Fill(std::string s, const std::string& start) const {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, start);
    for (std::size_t at; (at = s.find('^')) != std::string::npos;) s.replace(at, 1, t.root);
    return s;
  }

  fixture::TempBoard t;
};

TEST_F(StartFailureTest, EveryFailureIsSeenAndLoggedAndEndsWithZero) {
  const std::string noBbs = " \xfe No BBS system detected, halting !";
  const Scenario scenarios[] = {
      {"an empty directory, RA unset", false, nullptr, noBbs,
       "   No CONFIG.RA in @/ (the current directory), and RA is not set. No door32.sys, door.sys or "
       "dorinfo1.def there either (-D names a drop file).", false},
      {"RA pointing nowhere", false, "/nowhere", noBbs,
       "   No CONFIG.RA in @/ (the current directory) nor in ^/nowhere/ (RA), which does not exist. No "
       "door32.sys, door.sys or dorinfo1.def there either (-D names a drop file).", false},
      {"no EXITINFO.BBS", true, "/board", "\xfe Error opening EXITINFO.BBS! (READ)",
       "   @/EXITINFO.BBS: file not found. The board writes it before it starts the door.", true},
  };
  for (const Scenario& sc : scenarios) {
    for (Side side : {Side::kSysopTerminal, Side::kMaybeCallers, Side::kPipes}) {
      SCOPED_TRACE(std::string(sc.name) + ", side " + std::to_string(static_cast<int>(side)));
      fs::remove(t.root + "/door/DOLK.LOG");
      fs::remove(t.board + "/RA.LOG");
      std::string start = t.root + "/empty";
      if (sc.board) {
        ASSERT_EQ(t.Make("config.place=board\n"), 0);
        fs::remove(t.node + "/EXITINFO.BBS");
        start = t.node;
      }
      ProgramRun run;
      run.program = t.root + "/door/vok_user";
      run.cwd = start;
      run.env = {"PATH=/usr/bin:/bin", "TERM=xterm"};
      if (sc.ra) run.env.push_back("RA=" + t.root + sc.ra);
      if (side == Side::kSysopTerminal) run.env.push_back("FOSSIL_COM1=telnet:fd:3");
      run.stdio = side == Side::kPipes ? Stdio::kPipes : Stdio::kTerminal;
      ProgramResult r = RunProgram(run);
      EXPECT_EQ(r.code, 0);

      const std::string detail = Fill(sc.detail, start);
      const std::string utf8Lines = Cp437TextToUtf8(sc.text) + "\n" + detail + "\n";
      switch (side) {
        case Side::kSysopTerminal: {
          // The local screen, drawn: the line, and the detail broken at
          // spaces over the rows below it.
          DrawnTerminal drawn;
          drawn.Feed(r.terminal);
          PcScreen s = drawn.Screen();
          EXPECT_EQ(s.Row(1).substr(0, sc.text.size()), sc.text) << s.Text();
          std::string below;
          for (int y = 2; y <= kRows && s.Row(y) != std::string(kCols, ' '); ++y) {
            std::string row = s.Row(y);
            below += (below.empty() ? "" : " ") + row.substr(0, row.find_last_not_of(' ') + 1);
          }
          EXPECT_EQ(below, detail) << s.Text();
          // Not also as standard error's plain lines on the same terminal.
          EXPECT_EQ(r.terminal.find(Cp437TextToUtf8(sc.text) + "\r\n"), std::string::npos);
          break;
        }
        case Side::kMaybeCallers:
          // Nothing drawn on a terminal that may be the caller's; standard
          // error (the same terminal here: nobody is known to be on it yet)
          // carries the lines.
          EXPECT_EQ(r.terminal.find("\x1b[2J"), std::string::npos);
          EXPECT_NE(r.terminal.find(Cp437TextToUtf8(sc.text) + "\r\n" + detail + "\r\n"), std::string::npos)
              << r.terminal;
          break;
        case Side::kPipes:
          EXPECT_EQ(r.err, utf8Lines);
          EXPECT_EQ(r.out, "");  // standard output may be the caller's
          break;
      }

      const std::string logLine = " RA01 " + sc.text.substr(sc.text.find_first_not_of(' ')) + " " +
                                  detail.substr(detail.find_first_not_of(' ')) + "\r\n";
      const std::string dolk = fixture::ReadBytes(t.root + "/door/DOLK.LOG");
      const std::string boardLog = fixture::ReadBytes(t.board + "/RA.LOG");
      EXPECT_NE((sc.boardLog ? boardLog : dolk).find(logLine), std::string::npos) << dolk << boardLog;
      if (!sc.boardLog) {
        EXPECT_EQ(boardLog, "");
        // Nothing is left behind in the directory the door was started in.
        EXPECT_TRUE(fs::is_empty(start));
      }
    }
  }
}

// Starts that fail before anything reaches a caller: a start directory whose
// path leaves no room for the file names, a board to connect back to that
// does not answer, a DOOR32.SYS handle that is a socket but no caller's
// connection. Each says what was tried and why, on standard error and in
// the log beside the door, and ends with 0.
TEST_F(StartFailureTest, AStartThatCannotReachTheCallerSaysWhatWasTriedAndWhy) {
  const std::string door32 = "2\n@\n38400\nA Board\n1\nAnn Lee\nAnnie\n50\n60\n1\n1\n";
  struct Case {
    const char* name;
    int socketType;          // an inherited socket named on DOOR32.SYS line 2; 0 none
    bool listen;             // it listens
    bool longPath;           // the start directory's path is 243 characters long
    std::vector<std::string> args;
    std::vector<std::string> said;  // on standard error and in the log
  } cases[] = {
      {"a start directory of 243 characters", 0, false, true, {},
       {"\xfe Path longer than 255 characters: ", "It has 256 characters",
        "start the door from a directory with a shorter path.", "/EXITINFO.BBS\n"}},
      {"a board to connect back to that refuses", 0, false, false, {"--connect", "127.0.0.1:1"},
       {"Unable to initialize fossil driver!!",
        "the connection the door was given, tcp:127.0.0.1:1, does not open: connecting to 127.0.0.1 port 1: "
        "connection refused."}},
      {"a listening socket", SOCK_STREAM, true, false, {},
       {"Unable to initialize fossil driver!!", "is a listening socket, not a caller's connection."}},
      {"a UDP socket", SOCK_DGRAM, false, false, {},
       {"Unable to initialize fossil driver!!", "is a datagram (UDP) socket, not a caller's connection."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(t.root + "/door/DOLK.LOG");
    std::string start = t.root + "/empty";
    if (c.longPath) {
      start = t.root + "/";
      start += std::string(243 - start.size(), 'n');
      ASSERT_EQ(start.size(), 243u);
      fs::create_directories(start);
    }
    int sock = -1;
    std::string handle = "-1";
    if (c.socketType != 0) {
      sock = socket(AF_INET, c.socketType, 0);  // inherited: no close-on-exec
      ASSERT_GE(sock, 0);
      if (c.listen) {
        ASSERT_EQ(listen(sock, 1), 0);
      }
      handle = std::to_string(sock);
    }
    std::string drop = door32;
    drop.replace(drop.find('@'), 1, handle);
    if (!c.longPath) fixture::WriteBytes(start + "/DOOR32.SYS", drop);
    ProgramRun run;
    run.program = t.root + "/door/vok_user";
    run.args = c.args;
    run.cwd = start;
    run.env = {"PATH=/usr/bin:/bin", "TERM=xterm"};
    run.stdio = Stdio::kPipes;
    ProgramResult r = RunProgram(run);
    if (sock >= 0) close(sock);
    EXPECT_EQ(r.code, 0);
    const std::string log = fixture::ReadBytes(t.root + "/door/DOLK.LOG");
    for (const std::string& s : c.said) {
      EXPECT_NE(r.err.find(Cp437TextToUtf8(s)), std::string::npos) << r.err;
      if (s.back() != '\n') {
        EXPECT_NE(log.find(s), std::string::npos) << log;
      }
    }
    EXPECT_EQ(r.out, "");
    fs::remove(start + "/DOOR32.SYS");
  }
}

// --help and --version answer on standard output with status 0; an unknown
// option gives the usage on standard error and status 2. None of them
// starts anything: no log line, no socket, no screen.
TEST_F(StartFailureTest, CommandLineAnswersAndStartsNothing) {
  struct Case { std::vector<std::string> args; int code; const char* out; const char* err; } cases[] = {
      {{"--help"}, 0, "Usage: vok_user", ""},
      {{"--version"}, 0, "vok_user 0.5\n", ""},
      {{"--frobnicate"}, 2, "", "Usage: vok_user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProgramRun run;
    run.program = t.root + "/door/vok_user";
    run.args = c.args;
    run.cwd = t.root + "/empty";
    run.env = {"PATH=/usr/bin:/bin"};
    run.stdio = Stdio::kPipes;
    ProgramResult r = RunProgram(run);
    EXPECT_EQ(r.code, c.code);
    if (*c.out) EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    else EXPECT_EQ(r.out, "");
    if (*c.err) EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    else EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(t.root + "/door/DOLK.LOG"));
    EXPECT_TRUE(fs::is_empty(t.root + "/empty"));
    // The same on a terminal: nothing drawn.
    run.stdio = Stdio::kTerminal;
    r = RunProgram(run);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.terminal.find("\x1b["), std::string::npos);
  }
}

// The program's directory is the one it was started from: "./vok_user"
// with another vok_user along PATH, and "../door/vok_user", both keep their
// DOLK.LOG (written by the failure to find a board) beside the program that
// ran, never beside the decoy.
TEST_F(StartFailureTest, ProgramDirectoryIsWhereTheProgramWasStartedFrom) {
  fs::create_directories(t.root + "/decoy");
  fs::create_symlink(BinaryPath("vok_user"), t.root + "/decoy/vok_user");
  fs::create_directories(t.root + "/other");
  struct Case { const char* argv0; const char* cwd; } cases[] = {
      {"./vok_user", "/door"}, {"../door/vok_user", "/other"}, {"vok_user", "/other"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv0);
    fs::remove(t.root + "/door/DOLK.LOG");
    fs::remove(t.root + "/decoy/DOLK.LOG");
    ProgramRun run;
    run.program = t.root + "/door/vok_user";
    run.argv0 = c.argv0;
    run.cwd = t.root + c.cwd;
    run.env = {"PATH=" + t.root + "/decoy:/usr/bin:/bin"};
    run.stdio = Stdio::kPipes;
    EXPECT_EQ(RunProgram(run).code, 0);
    // A bare name is the one PATH finds (the shell ran that one).
    const bool alongPath = std::string(c.argv0) == "vok_user";
    EXPECT_EQ(fs::exists(t.root + "/door/DOLK.LOG"), !alongPath);
    EXPECT_EQ(fs::exists(t.root + "/decoy/DOLK.LOG"), alongPath);
  }
}

}  // namespace
}  // namespace e2e
