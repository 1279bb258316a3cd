// The registry of running doors: the entries a door makes and removes, what
// a monitor reads of them, entries of doors that died, and directories that
// are not this user's own, which are never used.
#include "platform/monitor_registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class MonitorRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dolk-registry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    host::UnregisterMonitorSocket();
    ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
  }

  // The target of the link at path; empty when it is none.
  static std::string LinkAt(const std::string& path) {
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

  // The id of a process that has ended (and been reaped).
  static pid_t DeadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
  }

  std::string root;
  const std::string me = std::to_string(getpid());
};

TEST_F(MonitorRegistryTest, ADoorIsListedInEachDirectoryUntilItUnregisters) {
  const std::string made = root + "/made", existing = root + "/existing";
  ASSERT_EQ(mkdir(existing.c_str(), 0700), 0);
  const std::string socket = "/srv/doors/vok_user/dolk-monitor-2.sock";
  std::string why;
  ASSERT_TRUE(host::RegisterMonitorSocket(socket, {made, existing}, &why)) << why;
  struct stat st{};
  ASSERT_EQ(lstat(made.c_str(), &st), 0);  // made as this user's own
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const std::string& d : {made, existing}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(LinkAt(d + "/" + me), socket);
  }
  std::vector<host::MonitorRegistryEntry> entries = host::ReadMonitorRegistry({made, existing});
  ASSERT_EQ(entries.size(), 1u);  // one door, however many directories list it
  EXPECT_EQ(entries[0].pid, getpid());
  EXPECT_EQ(entries[0].socket, socket);

  // Registering again (another socket) replaces the entries.
  ASSERT_TRUE(host::RegisterMonitorSocket("/srv/other.sock", {made}));
  EXPECT_EQ(LinkAt(made + "/" + me), "/srv/other.sock");
  EXPECT_EQ(LinkAt(existing + "/" + me), "");
  host::UnregisterMonitorSocket();
  EXPECT_TRUE(host::ReadMonitorRegistry({made, existing}).empty());
  EXPECT_NE(lstat((made + "/" + me).c_str(), &st), 0);
  host::UnregisterMonitorSocket();  // twice is harmless
}

// What a monitor reads: links named by a live process's id with an
// absolute target. A dead door's entry is removed (by a reader and by a
// door registering); other names, files and relative targets are skipped
// and left alone.
TEST_F(MonitorRegistryTest, EntriesOfDeadDoorsGoAndOddOnesAreSkipped) {
  const std::string d = root + "/reg";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  const std::string parent = std::to_string(getppid()), dead = std::to_string(DeadPid());
  struct Entry { std::string name; std::string target; bool link; bool read; bool stays; } entries[] = {
      {parent, "/srv/a/dolk-monitor-1.sock", true, true, true},
      {dead, "/srv/b/dolk-monitor-2.sock", true, false, false},
      {"notes", "/srv/c.sock", true, false, true},
      {"0" + parent, "/srv/d.sock", true, false, true},
      {"99999999999", "/srv/e.sock", true, false, true},
      {"1", "relative.sock", true, false, true},  // pid 1 lives; its target is no absolute path
      {"12", "", false, false, true},             // a file
  };
  for (const Entry& e : entries) {
    const std::string at = d + "/" + e.name;
    const int made = e.link ? symlink(e.target.c_str(), at.c_str()) : close(creat(at.c_str(), 0600));
    ASSERT_EQ(made, 0) << e.name;
  }
  std::vector<host::MonitorRegistryEntry> read = host::ReadMonitorRegistry({d});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(std::to_string(read[0].pid), parent);
  EXPECT_EQ(read[0].socket, "/srv/a/dolk-monitor-1.sock");
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    struct stat st{};
    EXPECT_EQ(lstat((d + "/" + e.name).c_str(), &st) == 0, e.stays);
  }

  // A door registering removes the entries of doors that died, too.
  const std::string dead2 = std::to_string(DeadPid());
  ASSERT_EQ(symlink("/srv/f.sock", (d + "/" + dead2).c_str()), 0);
  ASSERT_TRUE(host::RegisterMonitorSocket("/srv/me.sock", {d}));
  EXPECT_EQ(LinkAt(d + "/" + dead2), "");
  EXPECT_EQ(LinkAt(d + "/" + parent), "/srv/a/dolk-monitor-1.sock");
}

// A directory that another user could write into or has put in its place
// is never used: nothing is made in it or through it, and the reason comes
// back for the log; the other directories still are.
TEST_F(MonitorRegistryTest, OnlyDirectoriesOfThisUsersOwnAreUsed) {
  const std::string target = root + "/target";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  struct Case { std::string dir; std::string reason; } cases[] = {
      {root + "/open", "other users may enter it"},
      {root + "/link", "a symbolic link or a file is in its place"},
      {root + "/file", "a symbolic link or a file is in its place"},
      {root + "/no/parent", "cannot make it"},
  };
  ASSERT_EQ(mkdir((root + "/open").c_str(), 0755), 0);
  ASSERT_EQ(chmod((root + "/open").c_str(), 0755), 0);
  ASSERT_EQ(symlink(target.c_str(), (root + "/link").c_str()), 0);
  ASSERT_EQ(close(creat((root + "/file").c_str(), 0600)), 0);
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (geteuid() == 0) {  // only root can give a directory to another user
    ASSERT_EQ(mkdir((root + "/theirs").c_str(), 0700), 0);
    ASSERT_EQ(chown((root + "/theirs").c_str(), 12345, 12345), 0);
    all.push_back({root + "/theirs", "another user's directory is in its place"});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.dir);
    std::string why;
    EXPECT_FALSE(host::RegisterMonitorSocket("/srv/x.sock", {c.dir}, &why));
    EXPECT_EQ(why, c.dir + ": " + c.reason + (c.reason == "cannot make it" ? ": No such file or directory" : ""));
    EXPECT_TRUE(host::ReadMonitorRegistry({c.dir}).empty());
  }
  EXPECT_EQ(LinkAt(target + "/" + me), "");  // nothing through the link
  EXPECT_EQ(LinkAt(root + "/open/" + me), "");
  // One usable directory among them is enough.
  const std::string good = root + "/good";
  EXPECT_TRUE(host::RegisterMonitorSocket("/srv/x.sock", {root + "/open", good}));
  EXPECT_EQ(LinkAt(good + "/" + me), "/srv/x.sock");
  EXPECT_EQ(host::ReadMonitorRegistry({root + "/open", good}).size(), 1u);
}

TEST(MonitorRegistryDirsTest, TheRuntimeDirectoriesThenTmp) {
  unsetenv("DOLK_MONITOR_REGISTRY");
  const char* saved = getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  const std::string uid = std::to_string(geteuid());
  const std::string run = "/run/user/" + uid;
  struct stat st{};
  const bool haveRun = stat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  struct Case { const char* xdg; std::vector<std::string> first; } cases[] = {
      {"/xdg/here", {"/xdg/here/dolk"}},
      {"/xdg/here/", {"/xdg/here/dolk"}},
      {"relative", {}},  // not absolute: not used
      {"", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    if (c.xdg) setenv("XDG_RUNTIME_DIR", c.xdg, 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::vector<std::string> expected = c.first;
    if (haveRun) expected.push_back(run + "/dolk");
    expected.push_back("/tmp/dolk-" + uid);
    EXPECT_EQ(host::MonitorRegistryDirs(), expected);
  }
  if (haveRun) {  // the login's own directory is listed once
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_EQ(host::MonitorRegistryDirs(), (std::vector<std::string>{run + "/dolk", "/tmp/dolk-" + uid}));
  }

  // The board's own directory instead of all of them, when it is absolute.
  setenv("DOLK_MONITOR_REGISTRY", "/srv/bbs/registry", 1);
  EXPECT_EQ(host::MonitorRegistryDirs(), (std::vector<std::string>{"/srv/bbs/registry"}));
  setenv("DOLK_MONITOR_REGISTRY", "registry", 1);
  EXPECT_EQ(host::MonitorRegistryDirs().back(), "/tmp/dolk-" + uid);
  unsetenv("DOLK_MONITOR_REGISTRY");
  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
