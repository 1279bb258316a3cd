// Program runs on Linux with the real child program: arguments passed as
// given, exit status, programs that cannot start, what the child inherits.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/process.h"
#include "tests/support/record_args_log.h"

namespace {

namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "dolk_process_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = fs::canonical(tmpl).string();
    out = dir + "/run.txt";
    setenv("RECORD_ARGS_OUT", out.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("RECORD_ARGS_OUT");
    unsetenv("RECORD_ARGS_STATUS");
    unsetenv("RECORD_ARGS_FD");
    fs::remove_all(dir);
  }
  std::string dir, out;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged) {
  std::vector<std::string> args = {"/C", "a;b", "$HOME", "two words", "*"};
  EXPECT_EQ(host::RunProgram(fakes::RecordArgsProgram(), args), 0);
  fakes::RecordedRun run = fakes::ReadRecordedRun(out);
  ASSERT_TRUE(run.found);
  EXPECT_EQ(run.args, args);  // no shell: nothing expanded, nothing split
}

TEST_F(ProcessTest, ExitStatusIsReturned) {
  setenv("RECORD_ARGS_STATUS", "7", 1);
  EXPECT_EQ(host::RunProgram(fakes::RecordArgsProgram(), {}), 7);
}

TEST_F(ProcessTest, ProgramThatCannotStartReturnsMinusOneAtOnce) {
  fs::path notExecutable = fs::path(dir) / "plain.txt";
  { std::ofstream(notExecutable) << "text"; }
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", dir + "/no_such_program"},
      {"not executable", notExecutable.string()},
      {"a directory", dir},
      {"bare name is not searched along PATH", "true"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host::RunProgram(c.path, {"x"}), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

TEST_F(ProcessTest, ChildGetsDefaultSigpipeAndInheritsOpenDescriptors) {
  struct sigaction old{};
  struct sigaction ign{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old);
  int pair[2];
  ASSERT_EQ(::pipe(pair), 0);  // like a link descriptor the board left open
  int cloexec = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::string both = std::to_string(pair[0]);
  setenv("RECORD_ARGS_FD", both.c_str(), 1);
  EXPECT_EQ(host::RunProgram(fakes::RecordArgsProgram(), {}), 0);
  fakes::RecordedRun run = fakes::ReadRecordedRun(out);
  EXPECT_EQ(run.sigpipe, "default");
  ASSERT_EQ(run.fds.size(), 1u);
  EXPECT_EQ(run.fds[0], "fd" + both + "=open");

  setenv("RECORD_ARGS_FD", std::to_string(cloexec).c_str(), 1);
  EXPECT_EQ(host::RunProgram(fakes::RecordArgsProgram(), {}), 0);
  run = fakes::ReadRecordedRun(out);
  ASSERT_EQ(run.fds.size(), 1u);
  EXPECT_EQ(run.fds[0], "fd" + std::to_string(cloexec) + "=closed");

  ::close(pair[0]);
  ::close(pair[1]);
  ::close(cloexec);
  sigaction(SIGPIPE, &old, nullptr);
}


// Whether pid is a live process (a zombie that nobody reaps counts as gone).
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
         line[close + 2] != 'X';
}

// The number in a file the program wrote, or -1.
pid_t PidIn(const std::string& path) {
  std::ifstream in(path);
  long v = -1;
  in >> v;
  return static_cast<pid_t>(v);
}

volatile sig_atomic_t terminated = 0;

// The program runs in a process group of its own; the door's SIGTERM or the
// caller hanging up ends the whole group: SIGTERM, then SIGKILL after two
// seconds for what ignores it, and nothing of it is left.
TEST_F(ProcessTest, TheDoorsEndOrAHangUpEndsTheWholeProgram) {
  struct sigaction on{}, old{};
  on.sa_handler = [](int) { terminated = 1; };
  sigemptyset(&on.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &on, &old), 0);
  const std::string pids = dir + "/pids";
  // The shell's own pid and process group, then the pid of the sleep it starts.
  const std::string record = "echo $$ $(cut -d' ' -f5 /proc/$$/stat) > " + pids + "; ";
  struct Case {
    const char* name;
    std::string script;
    bool hangUp;      // the caller hangs up (else the door gets SIGTERM)
    double atLeast;   // seconds the run lasts at least
    host::RunEnd ended;
  } cases[] = {
      {"SIGTERM ends it", record + "sleep 30 & echo $! >> " + pids + "; wait", false, 0.2, host::RunEnd::kStop},
      {"SIGTERM ignored: killed two seconds later",
       record + "trap '' TERM; sleep 30 & echo $! >> " + pids + "; wait", false, 2.0, host::RunEnd::kStop},
      {"the caller hangs up", record + "sleep 30 & echo $! >> " + pids + "; wait", true, 0.2, host::RunEnd::kHangUp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terminated = 0;
    std::filesystem::remove(pids);
    int link[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link), 0);
    ASSERT_EQ(write(link[1], "typed", 5), 5);  // keys waiting are no hang-up
    pid_t helper = fork();
    if (helper == 0) {  // the board or the caller, once the program is up
      for (int i = 0; i < 500 && PidIn(pids) <= 0; ++i) usleep(10000);
      usleep(200000);
      if (c.hangUp) {
        close(link[1]);
      } else {
        kill(getppid(), SIGTERM);
        pause();  // the caller's end stays open: no hang-up comes with the signal
      }
      _exit(0);
    }
    close(link[1]);  // the helper holds the caller's end now
    host::ProgramWatch watch;
    watch.hangupFd = link[0];
    watch.stop = [] { return terminated != 0; };
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host::RunProgram("/bin/sh", {"-c", c.script}, &watch), -1);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(helper, SIGKILL);
    waitpid(helper, nullptr, 0);
    close(link[0]);
    EXPECT_EQ(watch.ended, c.ended);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.atLeast + 5.0);
    std::ifstream in(pids);
    pid_t shell = -1, group = -1, sleeper = -1;
    in >> shell >> group >> sleeper;
    EXPECT_EQ(group, shell) << "the program leads a process group of its own";
    EXPECT_FALSE(Alive(shell));
    ASSERT_GT(sleeper, 0);
    for (int i = 0; i < 100 && Alive(sleeper); ++i) usleep(10000);
    EXPECT_FALSE(Alive(sleeper)) << "what the program started is left running";
  }
  sigaction(SIGTERM, &old, nullptr);
}

// The door keeps its memory private: not dumpable while it runs, so no core
// file carries a drop file's password.
TEST_F(ProcessTest, KeepMemoryPrivateMakesTheProcessNotDumpable) {
  pid_t child = fork();
  if (child == 0) {
    host::KeepMemoryPrivate();
    _exit(prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(waitpid(child, &st, 0), child);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// A program that ends by itself is its own end, with the watch in place.
TEST_F(ProcessTest, AProgramThatEndsItselfIsNotStopped) {
  int link[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link), 0);
  ASSERT_EQ(write(link[1], "typed", 5), 5);
  host::ProgramWatch watch;
  watch.hangupFd = link[0];
  watch.stop = [] { return false; };
  setenv("RECORD_ARGS_STATUS", "3", 1);
  EXPECT_EQ(host::RunProgram(fakes::RecordArgsProgram(), {}, &watch), 3);
  EXPECT_EQ(watch.ended, host::RunEnd::kProgram);
  close(link[0]);
  close(link[1]);
}

// A door killed outright takes its program with it (the parent-death signal).
TEST_F(ProcessTest, AKilledDoorLeavesNoProgramBehind) {
  const std::string pidFile = dir + "/pid";
  pid_t door = fork();
  if (door == 0) {
    host::RunProgram("/bin/sh", {"-c", "echo $$ > " + pidFile + "; exec sleep 30"});
    _exit(0);
  }
  for (int i = 0; i < 500 && PidIn(pidFile) <= 0; ++i) usleep(10000);
  pid_t program = PidIn(pidFile);
  ASSERT_GT(program, 0);
  kill(door, SIGKILL);
  waitpid(door, nullptr, 0);
  for (int i = 0; i < 300 && Alive(program); ++i) usleep(10000);
  EXPECT_FALSE(Alive(program));
}

}  // namespace
