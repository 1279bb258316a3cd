// Program runs on Linux with the real child program: arguments passed as
// given, exit status, programs that cannot start, what the child inherits.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
