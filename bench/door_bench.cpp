// The real door, vok_user, run as a board runs it and measured from outside:
//
//   door_bench idle SECONDS [RUNS]   CPU share of the door idle at its bar menu,
//                                    list styles 0, 1 and 2, local and with a
//                                    caller on a socket
//   door_bench startup [RUNS]        exec to the caller's first complete screen,
//                                    and peak resident memory
//   door_bench bytes                 bytes a scripted session sends the caller
//                                    in ANSI and in AVATAR, and the cursor moves
//                                    and colour changes that could be shorter
//                                    (DOOR_BENCH_STREAMS=DIR keeps both streams)
//   door_bench latency [FIRST SECOND [MORE]]
//                                    key to visible at modem speeds: a cursor
//                                    key FIRST s after the bar, one SECOND s
//                                    later, then MORE (40) spread over the
//                                    animations' cycles, the bar taken round
//                                    both ways (every entry to each neighbour)
//   door_bench frame [RUNS]          exec to the bar with a 1 MB ANSI frame,
//                                    against libvterm on the same art
//
// Each run gets a fresh board from make_board (beside this program, like
// vok_user and its display files) in a scratch directory. A caller is a
// socket pair: the door gets one end as FOSSIL_COM1=cp437:fd:3 (a CP437 caller,
// so start-up does not ask its terminal), this program reads
// the other. A local door has no terminal (standard input from /dev/null);
// its screen is read back through DOLK_SCREEN_FILE on SIGUSR1. Every door is
// ended with SIGTERM or the EXIT key and waited for. Figures are medians;
// output is Markdown for BENCHMARKS.md. DOOR_BENCH_KEEP=1 keeps the scratch
// directory (boards, each door's standard error, the session's streams) and
// reports the script's progress on standard error.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <linux/sockios.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ansi_art.h"
#include "bench/bench_util.h"
#include "tests/support/avatar_screen.h"
#include "tests/support/caller_cursor.h"
#include "util/user_record.h"

#if __has_include(<vterm.h>)
#include <vterm.h>
#define DOOR_BENCH_VTERM 1
#endif

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Small helpers.

using bench::Median;
using bench::Now;
using bench::ProgramDir;
using bench::Slurp;

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void Cleanup();

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "door_bench: %s\n", what.c_str());
  Cleanup();
  std::exit(1);
}


// CPU time of a live process in seconds: the scheduler's nanosecond count
// when the kernel keeps it, else utime + stime in clock ticks.
double ProcessCpu(pid_t pid, bool ticksOnly = false) {
  std::string sched = ticksOnly ? "" : Slurp("/proc/" + std::to_string(pid) + "/schedstat");
  if (!sched.empty()) return std::strtod(sched.c_str(), nullptr) / 1e9;
  std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; in >> field; ++i) {  // fields are numbered from 1; state is 3
    if (i == 14) utime = std::stoull(field);
    if (i == 15) { stime = std::stoull(field); break; }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/status in kB ("VmHWM", "VmRSS"); 0 when missing.
long StatusKb(pid_t pid, const char* key) {
  std::istringstream in(Slurp("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(std::string(key) + ":", 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
  return 0;
}

// True once the process has a handler for sig (before that a SIGUSR1 would
// end it).
bool Catches(pid_t pid, int sig) {
  std::istringstream in(Slurp("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("SigCgt:", 0) == 0) {
      unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
      return (mask >> (sig - 1)) & 1;
    }
  return false;
}

// ---------------------------------------------------------------------------
// Boards and doors.

struct Bench {
  fs::path bin;   // build directory: vok_user, make_board, VOK_USER.*
  fs::path work;  // scratch directory, removed at the end
  int runs = 0;   // runs started, for unique directories
  std::vector<pid_t> live;  // doors started and not yet waited for
};
Bench B;

// Ends the doors still running and removes the scratch directory.
void Cleanup() {
  for (pid_t pid : B.live) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  B.live.clear();
  if (!B.work.empty() && !std::getenv("DOOR_BENCH_KEEP")) fs::remove_all(B.work.parent_path());
}

void Waited(pid_t pid) { B.live.erase(std::remove(B.live.begin(), B.live.end(), pid), B.live.end()); }

// USERS.BBS of n invented users in dir: "Member 00042 Name" names, handles
// "Handle42", all at security 10.
void WriteUsers(const fs::path& dir, int n) {
  fs::create_directories(dir);
  std::ofstream out(dir / "USERS.BBS", std::ios::binary | std::ios::trunc);
  std::vector<std::uint8_t> rec(kUserRecordSize);
  static const char* kCities[] = {"Harbour City", "Lakeside", "Eastport", "Riverside", "Northgate"};
  for (int i = 0; i < n; ++i) {
    std::fill(rec.begin(), rec.end(), 0);
    UserView u(rec.data());
    char name[36];
    std::snprintf(name, sizeof name, "Member %05d Surname", i);
    u.SetName(name);
    u.SetHandle("Handle" + std::to_string(i));
    u.SetLocation(kCities[i % 5]);
    u.SetSecurity(10);
    u.SetUploads(i % 97);
    u.SetDownloads(i % 301);
    u.SetFirstCallDate("01-02-94");
    u.SetLastCallDate("03-17-96");
    out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
  }
  if (!out) Fail("cannot write USERS.BBS");
}

struct DoorSetup {
  int style = 0;         // VOK_USER.CFG line 6
  bool caller = false;   // a caller on a socket; else a local call
  bool avatar = false;   // the caller's terminal: AVATAR, else ANSI
  fs::path users;        // directory of USERS.BBS
  int baud = 2400;       // the caller's line in EXITINFO.BBS
  bool tcp = false;      // the caller on loopback TCP, else a socket pair
  fs::path frame;        // VOK_USER.ANS to use instead of the door's own
};

DoorSetup Setup(int style, bool caller, bool avatar, const fs::path& users) {
  DoorSetup s;
  s.style = style;
  s.caller = caller;
  s.avatar = avatar;
  s.users = users;
  return s;
}

struct Door {
  pid_t pid = -1;
  int sock = -1;          // the caller's end; -1 for a local door
  int server = -1;        // TCP: the door's end, kept to ask its send queue
  fs::path node;          // the node directory the door runs in
  std::string received;   // everything the caller got
  double started = 0;     // Now() just before fork
  rusage usage{};         // of the ended door
  int status = 0;
};

// The door's own directory for a list style: a copy of vok_user with its
// display files and a VOK_USER.CFG naming the user file's directory.
fs::path DoorDir(int style, const fs::path& users, const fs::path& frame) {
  fs::path dir = B.work / ("door" + std::to_string(style) + "_" + users.filename().string() +
                           (frame.empty() ? "" : "_" + frame.stem().string()));
  if (fs::exists(dir / "vok_user")) return dir;
  fs::create_directories(dir);
  fs::copy_file(B.bin / "vok_user", dir / "vok_user");
  for (const auto& e : fs::directory_iterator(B.bin))
    if (e.path().filename().string().rfind("VOK_USER.", 0) == 0) fs::copy_file(e.path(), dir / e.path().filename());
  if (!frame.empty()) fs::copy_file(frame, dir / "VOK_USER.ANS", fs::copy_options::overwrite_existing);
  WriteFile(dir / "VOK_USER.CFG", users.string() + "\r\n100\r\nN\r\n7\r\n-= pRIVATE =-\r\n" +
                                      std::to_string(style) + "\r\n");
  return dir;
}

void RunTool(const std::vector<std::string>& args) {
  if (!bench::RunQuietly(args)) Fail("make_board failed");
}

// A connected loopback TCP pair: sv[0] the caller's end, sv[1] the door's.
void TcpPair(int sv[2]) {
  int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Fail("tcp listen");
  sv[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sv[0] < 0 || connect(sv[0], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("tcp connect");
  sv[1] = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  if (sv[1] < 0) Fail("tcp accept");
  close(l);
  int one = 1;
  setsockopt(sv[1], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Door Launch(const DoorSetup& s) {
  Door d;
  const int n = ++B.runs;
  d.node = B.work / ("node" + std::to_string(n));
  fs::path board = B.work / ("board" + std::to_string(n));
  fs::create_directories(d.node);
  fs::create_directories(board);
  std::string desc = "config.multinode=0\nexitinfo.timelimit=600\nexitinfo.statuspage=0\n"
                     "exitinfo.totalcalls=18342\nuser.name=Bench Caller\nuser.security=10\n"
                     // A language file, as every board has: without one the
                     // kit pauses a second at each fallback it tries.
                     "language.1.name=English\nlanguage.1.file=ENGLISH.RAL\n";
  desc += "exitinfo.baud=" + std::to_string(s.caller ? s.baud : 0) + "\n";
  desc += s.avatar ? "user.ansi=1\nuser.avatar=1\n" : "user.ansi=1\nuser.avatar=0\n";
  WriteFile(board / "board.txt", desc);
  RunTool({(B.bin / "make_board").string(), (board / "board.txt").string(), d.node.string(), board.string()});
  const fs::path door = DoorDir(s.style, s.users, s.frame);

  int sv[2] = {-1, -1};
  if (s.caller && s.tcp) TcpPair(sv);
  else if (s.caller && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) Fail("socketpair");
  d.started = Now();
  d.pid = fork();
  if (d.pid < 0) Fail("fork");
  if (d.pid == 0) {
    int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
    int err = open((d.node / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (s.caller) dup2(sv[1], 3);  // dup2 clears close-on-exec on the copy
    if (chdir(d.node.c_str()) != 0) _exit(126);
    setenv("RA", board.c_str(), 1);
    setenv("DOLK_SCREEN_FILE", (d.node / "screen.bin").c_str(), 1);
    if (s.caller) setenv("FOSSIL_COM1", "cp437:fd:3", 1);  // a CP437 caller: start-up does not ask
    else unsetenv("FOSSIL_COM1");
    // Real time, and each door's monitor socket in its own node directory.
    unsetenv("DOLK_TICK_SCALE");
    unsetenv("DOLK_MONITOR_SOCKET");
    const std::string exe = (door / "vok_user").string();
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  B.live.push_back(d.pid);
  if (s.caller) {
    if (s.tcp) d.server = sv[1];
    else close(sv[1]);
    d.sock = sv[0];
    fcntl(d.sock, F_SETFL, O_NONBLOCK);
  }
  return d;
}

// Reads what the door has sent within timeout seconds; false at end of file.
bool Drain(Door& d, double timeout) {
  pollfd p{d.sock, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout * 1000)) <= 0) return true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(d.sock, buf, sizeof buf);
    if (n > 0) {
      d.received.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    return !(n == 0);
  }
}

// Reads until text has arrived after offset from (true) or timeout seconds
// pass (false).
bool WaitFor(Door& d, const std::string& text, double timeout, std::size_t from = 0) {
  const double end = Now() + timeout;
  // Only what arrived since the last look is searched (with the text's
  // length before it), so that a long stream costs no more than its bytes.
  auto found = [&] {
    if (d.received.find(text, from) != std::string::npos) return true;
    if (d.received.size() > from + text.size()) from = d.received.size() - text.size();
    return false;
  };
  while (!found()) {
    if (Now() > end) {
      if (std::getenv("DOOR_BENCH_KEEP")) std::fprintf(stderr, "door_bench: no \"%s\" in time\n", text.c_str());
      return false;
    }
    if (!Drain(d, 0.05) && !found()) return false;
  }
  return true;
}

// Reads until nothing has arrived for quiet seconds.
void WaitQuiet(Door& d, double quiet, double timeout = 10) {
  const double end = Now() + timeout;
  for (;;) {
    std::size_t had = d.received.size();
    if (!Drain(d, quiet)) return;
    if (d.received.size() == had || Now() > end) return;
  }
}

// The local screen as text, through DOLK_SCREEN_FILE on SIGUSR1.
std::string LocalScreen(const Door& d) {
  fs::path cap = d.node / "screen.bin";
  fs::remove(cap);
  if (!Catches(d.pid, SIGUSR1)) return "";
  kill(d.pid, SIGUSR1);
  for (int i = 0; i < 100 && !fs::exists(cap); ++i) usleep(2000);
  usleep(2000);  // the capture is written in one call
  std::string cells = Slurp(cap), text;
  for (std::size_t i = 0; i + 1 < cells.size(); i += 2) text += cells[i];
  return text;
}

// The bar menu's line as the door draws it at start: NEXT selected, then the
// rest in one piece.
const std::string kBarRest = " [BACK] [END] [TOP] [VIEW NFO] [SEARCH] [EXIT]";
const std::string kEnterPrompt = "-= sMACK eNTER =-";

// Waits until the door shows its bar menu; false after timeout seconds.
bool WaitForBar(Door& d, double timeout) {
  if (d.sock >= 0) return WaitFor(d, kBarRest, timeout);
  const double end = Now() + timeout;
  while (Now() < end) {
    if (LocalScreen(d).find("[NEXT]" + kBarRest) != std::string::npos) return true;
    usleep(10000);
  }
  return false;
}

// Ends the door with SIGTERM (reading what it sends meanwhile) and waits.
void Stop(Door& d) {
  kill(d.pid, SIGTERM);
  const double end = Now() + 10;
  for (;;) {
    if (d.sock >= 0) Drain(d, 0.01);
    pid_t r = wait4(d.pid, &d.status, WNOHANG, &d.usage);
    if (r == d.pid) break;
    if (Now() > end) {
      kill(d.pid, SIGKILL);
      wait4(d.pid, &d.status, 0, &d.usage);
      std::fprintf(stderr, "door_bench: a door did not end on SIGTERM\n");
      break;
    }
    if (d.sock < 0) usleep(10000);
  }
  Waited(d.pid);
  if (d.sock >= 0) close(d.sock);
  if (d.server >= 0) close(d.server);
  d.sock = d.server = -1;
}

// ---------------------------------------------------------------------------
// Idle cost.

int Idle(double seconds, int runs) {
  const fs::path users = B.work / "users1000";
  WriteUsers(users, 1000);
  struct Case {
    int style;
    bool caller;
    std::vector<Door> doors;
    std::vector<double> shares, tickShares, rates, wakeups;
  };
  std::vector<Case> cases;
  for (int style : {0, 1, 2})
    for (bool caller : {false, true}) cases.push_back({style, caller, {}, {}, {}, {}, {}});
  // All doors idle at once: they wait in poll, so they do not compete.
  for (Case& c : cases)
    for (int r = 0; r < runs; ++r) c.doors.push_back(Launch(Setup(c.style, c.caller, false, users)));
  for (Case& c : cases)
    for (Door& d : c.doors)
      if (!WaitForBar(d, 10)) Fail("a door did not reach its bar menu (style " + std::to_string(c.style) + ")");
  usleep(300000);  // the first screen's last bytes
  struct Mark { double cpu, ticks, wall; std::size_t bytes; long switches; };
  std::map<pid_t, Mark> start;
  for (Case& c : cases)
    for (Door& d : c.doors)
      start[d.pid] = {ProcessCpu(d.pid), ProcessCpu(d.pid, true), Now(), d.received.size(),
                      StatusKb(d.pid, "voluntary_ctxt_switches")};
  // The callers' ends are read all along, as a terminal would.
  const double end = Now() + seconds;
  while (Now() < end) {
    std::vector<pollfd> fds;
    std::vector<Door*> who;
    for (Case& c : cases)
      for (Door& d : c.doors)
        if (d.sock >= 0) {
          fds.push_back({d.sock, POLLIN, 0});
          who.push_back(&d);
        }
    int ms = static_cast<int>(std::max(1.0, (end - Now()) * 1000));
    if (fds.empty()) {
      usleep(static_cast<useconds_t>(ms) * 1000);
      continue;
    }
    if (poll(fds.data(), fds.size(), std::min(ms, 200)) > 0)
      for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents) Drain(*who[i], 0);
  }
  int ended = 0, clean = 0;
  for (Case& c : cases)
    for (Door& d : c.doors) {
      const Mark& m = start[d.pid];
      const double cpu = ProcessCpu(d.pid) - m.cpu, wall = Now() - m.wall;
      c.shares.push_back(100.0 * cpu / wall);
      c.tickShares.push_back(100.0 * (ProcessCpu(d.pid, true) - m.ticks) / wall);
      c.rates.push_back(static_cast<double>(d.received.size() - m.bytes) / wall);
      c.wakeups.push_back(static_cast<double>(StatusKb(d.pid, "voluntary_ctxt_switches") - m.switches) / wall);
      Stop(d);
      ++ended;
      if (WIFEXITED(d.status) && WEXITSTATUS(d.status) == 0) ++clean;
      if (!WIFEXITED(d.status))
        std::fprintf(stderr, "door_bench: a door (style %d, %s) ended by signal %d\n", c.style,
                     c.caller ? "caller" : "local", WTERMSIG(d.status));
    }
  std::printf("| List style | Call | CPU share of one core (median of %d) | Target | utime+stime share | Bytes/s to the caller | "
              "Wake-ups a second | Target |\n", runs);
  std::printf("|---|---|---|---|---|---|---|---|\n");
  bool ok = true;
  for (Case& c : cases) {
    const double share = Median(c.shares), target = c.style == 0 ? 0.3 : 2.0;
    const double wakes = Median(c.wakeups);
    // Style 0 without a clock on the status bar: at most two a minute.
    const bool wakesMet = c.style != 0 || wakes * 60 <= 2.0;
    ok = ok && share < target && wakesMet;
    char rate[32] = "-";
    if (c.caller) std::snprintf(rate, sizeof rate, "%.0f", Median(c.rates));
    std::printf("| %d | %s | %.3f%% %s | < %.1f%% | %.3f%% | %s | %.2f (%.1f a minute) %s| %s |\n", c.style,
                c.caller ? "caller, 2400 baud, socket" : "local, no terminal", share, share < target ? "" : "**missed**",
                target, Median(c.tickShares), rate, wakes, wakes * 60, wakesMet ? "" : "**missed** ",
                c.style == 0 ? "<= 2 a minute" : "its frames'");
  }
  std::printf("\nIdle window %.0f s per door, after its bar menu showed; CPU time from /proc/PID/schedstat "
              "(nanoseconds), checked against utime+stime of /proc/PID/stat (clock ticks); wake-ups are the "
              "voluntary context switches of /proc/PID/status (each a return from a blocking wait). "
              "%d of %d doors ended on SIGTERM with exit code 0.\n",
              seconds, clean, ended);
  ok = ok && clean == ended;
  return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Key to visible at modem speeds.

// Bytes the caller has not read yet: what waits at its end and, on TCP, what
// the door's end has not had acknowledged.
std::size_t QueuedAhead(const Door& d) {
  int unread = 0, unsent = 0;
  ioctl(d.sock, FIONREAD, &unread);
  if (d.server >= 0) ioctl(d.server, SIOCOUTQ, &unsent);
  return static_cast<std::size_t>(std::max(0, unread) + std::max(0, unsent));
}

// Row 21 as the caller's terminal shows it, from the bytes it has read: the
// cursor moves and colours the door sends (ESC [ H, A-D, m; CR, LF, BS),
// glyphs written at the cursor. Read as it comes, a sequence split between
// two reads too.
struct CallerBarRow {
  fixture::CallerCursor cursor;
  std::string chars = std::string(80, ' ');
  std::vector<int> colours = std::vector<int>(80, 7);
  void Feed(std::string_view bytes) {
    int x, y, fg;
    for (char c : bytes) {
      if (!cursor.Feed(c, x, y, fg) || y != 21 || x < 1 || x > 80) continue;
      chars[static_cast<std::size_t>(x - 1)] = c;
      colours[static_cast<std::size_t>(x - 1)] = fg;
    }
  }
};

// The bar's entries one after the other from column 14, and their names.
constexpr const char* kBarEntries[] = {"[NEXT]", " [BACK]", " [END]", " [TOP]", " [VIEW NFO]", " [SEARCH]", " [EXIT]"};
constexpr const char* kEntryNames[] = {"NEXT", "BACK", "END", "TOP", "VIEW NFO", "SEARCH", "EXIT"};

// Whether the caller's row 21 shows entry (1-7) selected: its text in white
// where the bar has it.
bool ShowsSelected(const CallerBarRow& row, int entry) {
  std::size_t x = 13;
  for (int e = 1; e < entry; ++e) x += std::strlen(kBarEntries[e - 1]);
  const std::string_view text = kBarEntries[entry - 1];
  for (std::size_t i = 0; i < text.size(); ++i)
    if (row.chars[x + i] != text[i] || row.colours[x + i] != 15) return false;
  return true;
}

// One caller reading at its line's speed: the door's bytes are read at most
// baud / 10 a second (8N1), never saved up for more than 10 ms.
struct LineReader {
  Door door;
  CallerBarRow row;
  double rate = 0;         // bytes a second
  double tokens = 0, last = 0;
  double barAt = 0;        // when the bar menu had arrived
  struct Key {
    const char* bytes;    // the cursor key sent
    int from, to;         // the entries the bar moves between
    double gap;           // seconds from the answer before (the bar, for the first) to sending it
    double sentAt = 0, latency = -1;
    std::size_t queued = 0;
  };
  std::vector<Key> keys;
  void Read(double now) {
    tokens = std::min(tokens + rate * (now - last), rate * 0.01 + 1);
    last = now;
    if (tokens < 1) return;
    char buf[4096];
    ssize_t n = recv(door.sock, buf, std::min<std::size_t>(sizeof buf, static_cast<std::size_t>(tokens)), MSG_DONTWAIT);
    if (n <= 0) return;
    tokens -= static_cast<double>(n);
    door.received.append(buf, static_cast<std::size_t>(n));
    row.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
};

// The bar taken round to the right from NEXT (page 1's entry) and back round
// to the left, again and again: every entry to each neighbour, the wraps too.
// The first key after the given gap from the bar, the second the given gap
// after the first; the others some 0.6 to 1.8 s after the answer before,
// spread so that they come at every point of the animations' cycles.
std::vector<LineReader::Key> KeyPlan(double firstKey, double secondKey, int more) {
  std::vector<LineReader::Key> keys;
  int pos = 1;
  for (int i = 0; i < 2 + more; ++i) {
    const bool right = i % 14 < 7;
    const int to = right ? pos % 7 + 1 : (pos + 5) % 7 + 1;
    const double gap = i == 0 ? firstKey : i == 1 ? secondKey : 0.6 + std::fmod(i * 0.6180339887, 1.0) * 1.2;
    keys.push_back({right ? "\x1b[C" : "\x1b[D", pos, to, gap});
    pos = to;
  }
  return keys;
}

int Latency(double firstKey, double secondKey, int more) {
  const fs::path users = B.work / "users1000";
  if (!fs::exists(users / "USERS.BBS")) WriteUsers(users, 1000);
  struct Case {
    bool tcp;
    int baud, style;
    LineReader r;
  };
  std::vector<Case> cases;
  for (bool tcp : {false, true})
    for (int baud : {2400, 14400, 57600})
      for (int style : {0, 1, 2}) {
        Case& c = cases.emplace_back();
        c.tcp = tcp;
        c.baud = baud;
        c.style = style;
      }
  // Every caller at once: the doors sleep between their bytes, and this
  // process reads each at its line's speed.
  for (Case& c : cases) {
    DoorSetup s = Setup(c.style, true, false, users);
    s.baud = c.baud;
    s.tcp = c.tcp;
    c.r.door = Launch(s);
    c.r.rate = c.baud / 10.0;
    c.r.last = Now();
    c.r.keys = KeyPlan(firstKey, secondKey, more);
  }
  const double start = Now(), limit = 60 + firstKey + secondKey + 3.0 * more;
  for (;;) {
    const double now = Now();
    bool done = true;
    for (Case& c : cases) {
      LineReader& r = c.r;
      r.Read(now);
      if (r.barAt == 0 && r.door.received.find(kBarRest) != std::string::npos) r.barAt = now;
      for (std::size_t k = 0; k < r.keys.size(); ++k) {
        LineReader::Key& key = r.keys[k];
        const LineReader::Key* before = k == 0 ? nullptr : &r.keys[k - 1];
        if (key.sentAt == 0 && r.barAt > 0 && (!before || before->latency >= 0)) {
          // The first key counts from the bar, the second from the first
          // one's sending, the others from the answer before them.
          const double from = !before ? r.barAt : k == 1 ? before->sentAt : before->sentAt + before->latency;
          if (now < from + key.gap) break;
          key.queued = QueuedAhead(r.door);
          const std::size_t n = std::strlen(key.bytes);
          if (write(r.door.sock, key.bytes, n) != static_cast<ssize_t>(n)) Fail("caller write");
          key.sentAt = now;
        }
        if (key.sentAt > 0 && key.latency < 0 && ShowsSelected(r.row, key.to)) key.latency = now - key.sentAt;
        if (key.latency < 0) break;
      }
      if (r.keys.back().latency < 0) done = false;
    }
    if (done || now - start > limit) break;
    usleep(1000);
  }
  std::printf("| Line | Connection | List style | Key 1: latency | bytes queued ahead | Key 2: latency | bytes queued "
              "ahead | %d more keys: median | slowest, bytes queued ahead | Target (every key) |\n",
              more);
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  bool ok = true;
  auto seconds = [](double latency) {
    char b[32];
    if (latency < 1) std::snprintf(b, sizeof b, "%.0f ms", latency * 1000);
    else std::snprintf(b, sizeof b, "%.2f s", latency);
    return std::string(b);
  };
  for (Case& c : cases) {
    auto cell = [&](const LineReader::Key& k) {
      if (k.latency < 0) return std::string(k.sentAt > 0 ? "**no answer**" : "not sent");
      return seconds(k.latency);
    };
    const double target = c.baud == 2400 ? 0.5 : c.baud == 14400 ? 0.05 : 0;
    const std::vector<LineReader::Key>& keys = c.r.keys;
    bool answered = true;
    double worst = 0;
    std::vector<double> later;
    const LineReader::Key* slowest = nullptr;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      answered = answered && keys[k].latency >= 0;
      worst = std::max(worst, keys[k].latency);
      if (k < 2) continue;
      if (keys[k].latency >= 0) later.push_back(keys[k].latency);
      if (!slowest || keys[k].latency > slowest->latency) slowest = &keys[k];
    }
    const bool met = answered && (target == 0 || worst <= target);
    if (target > 0) ok = ok && met;
    char t[40] = "-";
    if (target > 0) std::snprintf(t, sizeof t, "<= %s%s", target >= 0.5 ? "0.5 s" : "50 ms", met ? "" : " **missed**");
    const std::string median = later.empty() ? "-" : seconds(Median(later));
    const std::string slow = slowest ? cell(*slowest) + ", " + std::to_string(slowest->queued) : "-";
    std::printf("| %d baud | %s | %d | %s | %zu | %s | %zu | %s | %s | %s |\n", c.baud,
                c.tcp ? "loopback TCP" : "socket pair", c.style, cell(keys[0]).c_str(), keys[0].queued,
                cell(keys[1]).c_str(), keys[1].queued, median.c_str(), slow.c_str(), t);
  }
  std::printf("\nThe bar is taken round with the cursor keys, seven times to the right (ESC [ C) from NEXT and seven "
              "times to the left (ESC [ D), again and again: the first key %.0f s after the bar menu had arrived, the "
              "second %.0f s after the first, then %d more, each 0.6 to 1.8 s after the answer before, so that they come "
              "at every point of the animations' cycles. Latency is from sending the key until the caller's screen, "
              "from the bytes read at the line's speed (baud / 10 bytes a second), showed the newly selected entry in "
              "white. Bytes queued ahead: what the caller had not read when the key was sent (the socket's unread "
              "bytes, on TCP also the door's unacknowledged ones, which the peer may already hold).\n",
              firstKey, secondKey, more);
  // Every move on its own: the slowest of its keys.
  std::printf("\n| Line | Connection | List style |");
  const std::vector<LineReader::Key> plan = KeyPlan(0, 0, 12);
  for (const LineReader::Key& k : plan)
    std::printf(" %s &rarr; %s |", kEntryNames[k.from - 1], kEntryNames[k.to - 1]);
  std::printf(" slowest |\n|---|---|---|");
  for (std::size_t i = 0; i <= plan.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (Case& c : cases) {
    std::printf("| %d baud | %s | %d |", c.baud, c.tcp ? "loopback TCP" : "socket pair", c.style);
    double slowest = 0;
    for (const LineReader::Key& move : plan) {
      double worst = -1;
      bool missing = false;
      for (const LineReader::Key& k : c.r.keys)
        if (k.from == move.from && k.to == move.to && k.bytes == move.bytes) {
          if (k.latency < 0) missing = true;
          worst = std::max(worst, k.latency);
        }
      slowest = std::max(slowest, worst);
      std::printf(" %s |", missing ? "**no answer**" : worst < 0 ? "-" : seconds(worst).c_str());
    }
    std::printf(" %s |\n", seconds(slowest).c_str());
  }
  std::printf("\nEach move's slowest key over the run (each move comes %d to %d times).\n", (2 + more) / 14,
              (2 + more + 13) / 14);
  for (Case& c : cases) Stop(c.r.door);
  return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Start-up.

int Startup(int runs) {
  const fs::path users = B.work / "users1000";
  if (!fs::exists(users / "USERS.BBS")) WriteUsers(users, 1000);
  std::vector<double> ms, hwm, maxrss;
  // The first run warms the page cache and is not counted.
  for (int r = 0; r <= runs; ++r) {
    Door d = Launch(Setup(0, true, false, users));
    if (!WaitFor(d, kBarRest, 10)) Fail("no bar menu at start-up");
    const double t = (Now() - d.started) * 1000;
    WaitQuiet(d, 0.2);
    const long hw = StatusKb(d.pid, "VmHWM");
    Stop(d);
    if (r == 0) continue;
    ms.push_back(t);
    hwm.push_back(static_cast<double>(hw) / 1024);
    maxrss.push_back(static_cast<double>(d.usage.ru_maxrss) / 1024);
  }
  const double t = Median(ms), m = Median(maxrss);
  std::printf("| Figure (median of %d) | Value | Target |\n|---|---|---|\n", runs);
  std::printf("| exec to the bar menu's text at the caller (ANSI, 2400 baud, 1,000 users) | %.2f ms %s| < 20 ms |\n", t,
              t < 20 ? "" : "**missed** ");
  std::printf("| fastest / slowest run | %.2f / %.2f ms | |\n", *std::min_element(ms.begin(), ms.end()),
              *std::max_element(ms.begin(), ms.end()));
  std::printf("| peak resident memory, VmHWM at the bar menu | %.2f MiB | |\n", Median(hwm));
  std::printf("| peak resident memory, ru_maxrss of the ended door | %.2f MiB %s| < 4 MiB |\n", m,
              m < 4 ? "" : "**missed** ");
  return t < 20 && m < 4 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// A large display file on the way to the bar menu.

#ifdef DOOR_BENCH_VTERM
// libvterm parsing the file into a 25 x 80 screen, in seconds.
double VtermParse(const std::string& utf8) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  const double t = Now();
  vterm_input_write(vt, utf8.data(), utf8.size());
  const double took = Now() - t;
  vterm_free(vt);
  return took;
}
#endif

// Keeps this process and the doors it starts on the processor it runs on,
// so that the door and libvterm are timed on the same one (the processors of
// a shared machine differ); the processor set before, to put back.
cpu_set_t PinToThisProcessor() {
  cpu_set_t before, one;
  CPU_ZERO(&before);
  CPU_ZERO(&one);
  sched_getaffinity(0, sizeof before, &before);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  return before;
}

int BigFrame(int runs) {
  const cpu_set_t unpinned = PinToThisProcessor();
  const fs::path users = B.work / "users1000";
  if (!fs::exists(users / "USERS.BBS")) WriteUsers(users, 1000);
  const std::string art = bench::AnsiArt();
  const fs::path big = B.work / "art1mb.ans";
  WriteFile(big, art);
  std::vector<double> small, large, smallCpu, largeCpu, vterm;
  const std::string forVterm = bench::ForVterm(art);
  // Interleaved; the first of each warms the page cache and is not counted.
  for (int r = 0; r <= runs; ++r) {
    for (bool withBig : {false, true}) {
      DoorSetup s = Setup(0, true, false, users);
      if (withBig) s.frame = big;
      Door d = Launch(s);
      if (!WaitFor(d, kBarRest, 30)) Fail("no bar menu after the frame");
      const double ms = (Now() - d.started) * 1000, cpu = ProcessCpu(d.pid) * 1000;
      Stop(d);
      if (r == 0) continue;
      (withBig ? large : small).push_back(ms);
      (withBig ? largeCpu : smallCpu).push_back(cpu);
    }
#ifdef DOOR_BENCH_VTERM
    // libvterm at its best: the fastest of three parses.
    const double v = std::min({VtermParse(forVterm), VtermParse(forVterm), VtermParse(forVterm)});
    if (r > 0) vterm.push_back(v);
#endif
  }
  const double mb = static_cast<double>(art.size()) / 1e6;
  const double extra = (Median(large) - Median(small)) / 1000;
  const double extraCpu = (Median(largeCpu) - Median(smallCpu)) / 1000;
  const double door = extraCpu > 0 ? mb / extraCpu : 0;
  std::printf("| Figure (median of %d) | Value | Target |\n|---|---|---|\n", runs);
  std::printf("| exec to the bar menu's text at the caller, the door's own frame VOK_USER.ANS | %.2f ms | |\n",
              Median(small));
  std::printf("| the same with %.2f MB of ANSI art as VOK_USER.ANS | %.2f ms | |\n", mb, Median(large));
  std::printf("| the art's bytes over the extra time (the reader on the same processor) | %.1f MB/s | |\n",
              extra > 0 ? mb / extra : 0);
  std::printf("| the door on that path: the art's bytes over the door's extra CPU time (%.2f ms) | %.1f MB/s | |\n",
              extraCpu * 1000, door);
  bool ok = true;
#ifdef DOOR_BENCH_VTERM
  const double vt = mb / Median(vterm);
  std::printf("| libvterm parsing the same art into its screen, in this process | %.1f MB/s | |\n", vt);
  ok = door >= 2 * vt;
  std::printf("| **ratio: the door / libvterm** | **%.2f** %s| >= 2 |\n", door / vt, ok ? "" : "**missed** ");
#endif
  std::printf("\nThe caller reads as fast as the door sends, on a socket pair; the art goes through the door's "
              "whole output path: the display file read, the text device, the local ANSI screen and the link. "
              "This program, its doors and libvterm run on one processor (a shared machine's processors "
              "differ), so the door is timed by the CPU time it takes, from /proc/PID/schedstat; libvterm's "
              "figure is the fastest of three parses in each run.\n");
  sched_setaffinity(0, sizeof unpinned, &unpinned);
  return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Bytes to the caller, and the moves and colours that could be shorter.

struct Waste {
  int gotos = 0;            // cursor moves seen
  int notShortest = 0;      // a shorter candidate of the kit's own rule existed
  int noMove = 0;           // moves to where the cursor already stood
  long ruleExtra = 0;       // bytes over the rule's shortest candidate
  int colours = 0;          // colour changes seen
  int sameColour = 0;       // colour changes that changed nothing
  int longColours = 0;      // ANSI colour changes longer than the rule's form
  long beyond = 0;          // bytes forms outside the rule would save
  int artMoves = 0;         // moves inside the display file, sent as the file has them
  long artExtra = 0;        // bytes the rule's shortest form would save there
  std::vector<std::string> examples;
};

std::string Printable(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    char b[8];
    if (c == 0x1b) o += "ESC";
    else if (c < 32 || c >= 127) { std::snprintf(b, sizeof b, "\\x%02X", c); o += b; }
    else o += static_cast<char>(c);
  }
  return o;
}

std::size_t Digits(int n) { return std::to_string(n).size(); }

// The shortest ANSI move from (x, y) to (tx, ty) among the kit's candidates.
std::size_t AnsiRuleShortest(int x, int y, int tx, int ty) {
  std::size_t best = 4 + Digits(ty) + Digits(tx);              // ESC [ y ; x H
  if (tx == 1) best = std::min(best, 3 + Digits(ty));          // ESC [ y H
  if (ty == 1) best = std::min(best, 4 + Digits(tx));          // ESC [ ; x H
  if (tx == 1 && ty == 1) best = std::min<std::size_t>(best, 3);
  if (tx == x && ty != y) best = std::min(best, 3 + Digits(std::abs(ty - y)));
  if (ty == y && tx != x) best = std::min(best, 3 + Digits(std::abs(tx - x)));
  return best;
}

// Shorter still, outside the rule: a count of 1 left out, CR, BS, LF.
std::size_t AnsiAnyShortest(int x, int y, int tx, int ty) {
  std::size_t best = AnsiRuleShortest(x, y, tx, ty);
  if (std::abs(tx - x) + std::abs(ty - y) == 1) best = std::min<std::size_t>(best, 3);
  if (ty == y && tx == x - 1) best = 1;  // BS
  if (ty == y && tx == 1) best = 1;      // CR
  if (tx == x && ty == y + 1) best = 1;  // LF
  if (tx == 1 && ty == y + 1) best = std::min<std::size_t>(best, 2);  // CR LF
  return best;
}

// Length of the colour change from attribute r to a by the kit's rule: a
// reset first when intensity or blink goes off, then only the parts that
// change.
std::size_t AnsiColourRuleLength(int r, int a) {
  if (a == r) return 0;
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour to ANSI colour
  const int f = kAnsi[a & 7], b = kAnsi[(a >> 4) & 7];
  std::string list;
  bool fg, bg, in, bl;
  if (((r & 0x08) && !(a & 0x08)) || ((r & 0x80) && !(a & 0x80))) {
    list = "0;";
    fg = f != 7;
    bg = b != 0;
    in = a & 0x08;
    bl = a & 0x80;
  } else {
    fg = (a & 7) != (r & 7);
    bg = (a & 0x70) != (r & 0x70);
    in = (a & 0x08) != (r & 0x08);
    bl = (a & 0x80) != (r & 0x80);
  }
  if (in && (a & 0x08)) list += "1;";
  if (bl && (a & 0x80)) list += "5;";
  if (fg) list += "3" + std::to_string(f) + ";";
  if (bg) list += "4" + std::to_string(b) + ";";
  if (!list.empty()) list.pop_back();
  return 3 + list.size();
}

#ifdef DOOR_BENCH_VTERM
// Walks the ANSI stream with libvterm keeping the cursor; every cursor
// sequence is checked against the rule's candidates.
Waste AnsiWaste(const std::string& stream, std::size_t artFrom, std::size_t artTo) {
  Waste w;
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermState* st = vterm_obtain_state(vt);
  vterm_state_reset(st, 1);
  int attr = -1;  // the caller's colour before the first change is not known
  auto feed = [&](const std::string& s) {
    std::string t = s;
    for (char& c : t)
      if (static_cast<unsigned char>(c) >= 0x80) c = '#';  // one cell each, no C1 codes
    vterm_input_write(vt, t.data(), t.size());
  };
  std::size_t i = 0;
  while (i < stream.size()) {
    if (stream[i] != 0x1b || i + 1 >= stream.size() || stream[i + 1] != '[') {
      std::size_t j = stream.find('\x1b', i + 1);
      if (j == std::string::npos) j = stream.size();
      feed(stream.substr(i, j - i));
      i = j;
      continue;
    }
    std::size_t j = i + 2;
    while (j < stream.size() && (std::isdigit(static_cast<unsigned char>(stream[j])) || stream[j] == ';')) ++j;
    if (j >= stream.size()) break;
    const std::string seq = stream.substr(i, j + 1 - i);
    const char final = stream[j];
    VTermPos before{};
    vterm_state_get_cursorpos(st, &before);
    feed(seq);
    VTermPos after{};
    vterm_state_get_cursorpos(st, &after);
    const bool inArt = i >= artFrom && i < artTo;
    // DoorClrScr's fixed ESC [2J ESC [H: the home belongs to the clear.
    const bool clearsHome = seq == "\x1b[H" && i >= 4 && stream.compare(i - 4, 4, "\x1b[2J") == 0;
    if (clearsHome) {
    } else if (std::strchr("HfABCD", final) && inArt) {
      ++w.artMoves;
      const int x = before.col + 1, y = before.row + 1, tx = after.col + 1, ty = after.row + 1;
      w.artExtra += static_cast<long>(seq.size() - std::min(seq.size(), AnsiRuleShortest(x, y, tx, ty)));
    } else if (std::strchr("HfABCD", final)) {
      ++w.gotos;
      const int x = before.col + 1, y = before.row + 1, tx = after.col + 1, ty = after.row + 1;
      if (x == tx && y == ty) {
        ++w.noMove;
        w.ruleExtra += static_cast<long>(seq.size());
        w.examples.push_back("no move: " + Printable(stream.substr(i >= 40 ? i - 40 : 0, std::min<std::size_t>(i, 40))) +
                             " | " + Printable(seq) + " at " + std::to_string(x) + "," + std::to_string(y));
      } else {
        const std::size_t rule = AnsiRuleShortest(x, y, tx, ty), any = AnsiAnyShortest(x, y, tx, ty);
        if (seq.size() > rule) {
          ++w.notShortest;
          w.ruleExtra += static_cast<long>(seq.size() - rule);
          if (w.examples.size() < 5)
            w.examples.push_back(Printable(seq) + " from " + std::to_string(x) + "," + std::to_string(y));
        }
        w.beyond += static_cast<long>(std::min(seq.size(), rule) - any);
      }
    } else if (final == 'm' && !inArt) {
      ++w.colours;
      int a = attr < 0 ? 7 : attr;
      std::string params = seq.substr(2, seq.size() - 3);
      std::istringstream in(params);
      std::string p;
      static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI colour to PC colour
      if (params.empty()) a = 7;
      while (std::getline(in, p, ';')) {
        int v = p.empty() ? 0 : std::stoi(p);
        if (v == 0) a = 7;
        else if (v == 1) a |= 0x08;
        else if (v == 5) a |= 0x80;
        else if (v >= 30 && v <= 37) a = (a & ~0x07) | kPc[v - 30];
        else if (v >= 40 && v <= 47) a = (a & ~0x70) | kPc[v - 40] << 4;
      }
      // DoorClrScr's fixed ESC [0;36m is the clear's, not a colour change's.
      const bool clears = stream.compare(i + seq.size(), 4, "\x1b[2J") == 0;
      if (attr >= 0 && a != attr && !clears && seq.size() > AnsiColourRuleLength(attr, a)) {
        ++w.longColours;
        if (w.examples.size() < 10) w.examples.push_back("colour longer than the rule: " + Printable(seq));
      }
      if (a == attr) {
        ++w.sameColour;
        w.examples.push_back("same colour: " + Printable(stream.substr(i >= 40 ? i - 40 : 0, std::min<std::size_t>(i, 40))) +
                             " | " + Printable(seq));
      }
      attr = a;
    }
    i = j + 1;
  }
  vterm_free(vt);
  return w;
}
#endif

// Walks the AVATAR stream with the tests' AVATAR terminal keeping the cursor.
Waste AvatarWaste(const std::string& s, std::size_t artFrom, std::size_t artTo) {
  Waste w;
  avatar_screen::AvatarTerminal t;
  int attr = -1;  // the caller's colour before the first change is not known
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    if (b == 0x19) len = 3;
    else if (b == 0x16 && i + 1 < s.size()) {
      switch (static_cast<unsigned char>(s[i + 1])) {
        case 1: len = 3; break;
        case 8: len = 4; break;
        case 10: case 11: len = 7; break;
        case 12: len = 5; break;
        case 13: len = 6; break;
        case 25: len = i + 2 < s.size() ? 4 + static_cast<unsigned char>(s[i + 2]) : 3; break;
        default: len = 2;
      }
    } else if (b != 0x16) {
      std::size_t j = i;
      while (j < s.size() && s[j] != 0x16 && s[j] != 0x19) ++j;
      t.Feed(std::string_view(s).substr(i, j - i));
      if (std::string_view(s).substr(i, j - i).find('\x0c') != std::string_view::npos) attr = 3;
      i = j;
      continue;
    }
    const std::string seq = s.substr(i, len);
    const int x = t.CursorX(), y = t.CursorY();
    t.Feed(seq);
    const int tx = t.CursorX(), ty = t.CursorY();
    const bool inArt = i >= artFrom && i < artTo;
    const bool move = b == 0x16 && seq.size() >= 2 && seq[1] >= 3 && seq[1] <= 8 && seq[1] != 7;
    if (move && inArt) {
      ++w.artMoves;
      if (seq.size() == 4 && std::abs(tx - x) + std::abs(ty - y) == 1) w.artExtra += 2;
    } else if (move) {
      ++w.gotos;
      if (x == tx && y == ty) {
        ++w.noMove;
        w.ruleExtra += static_cast<long>(seq.size());
      } else {
        const std::size_t rule = std::abs(tx - x) + std::abs(ty - y) == 1 ? 2 : 4;
        if (seq.size() > rule) {
          ++w.notShortest;
          w.ruleExtra += static_cast<long>(seq.size() - rule);
          if (w.examples.size() < 5)
            w.examples.push_back(Printable(seq) + " from " + std::to_string(x) + "," + std::to_string(y));
        }
        std::size_t any = rule;
        if (ty == y && (tx == x - 1 || tx == 1)) any = 1;  // BS, CR
        if (tx == x && ty == y + 1) any = 1;               // LF
        w.beyond += static_cast<long>(std::min(seq.size(), rule) - std::min(rule, any));
      }
    } else if (b == 0x16 && seq.size() == 3 && seq[1] == 1 && !inArt) {
      ++w.colours;
      const int a = static_cast<unsigned char>(seq[2]) & 0x7F;
      if (a == attr) {
        ++w.sameColour;
        w.examples.push_back("same colour: " + Printable(s.substr(i >= 40 ? i - 40 : 0, std::min<std::size_t>(i, 40))) +
                             " | " + Printable(seq));
      }
      attr = a;
    }
    i += len;
  }
  return w;
}

struct Phase {
  const char* name;
  std::size_t bytes = 0;
};

// The scripted session: first screen, ten page moves, an information screen,
// a search, EXIT. Returns the bytes of each phase and the whole stream.
std::vector<Phase> Session(bool avatar, const fs::path& users, std::string& stream) {
  Door d = Launch(Setup(0, true, avatar, users));
  std::vector<Phase> phases;
  std::size_t mark = 0;
  auto phase = [&](const char* name) {
    if (std::getenv("DOOR_BENCH_KEEP")) std::fprintf(stderr, "%.3f %s\n", Now() - d.started, name);
    phases.push_back({name, d.received.size() - mark});
    mark = d.received.size();
  };
  auto send = [&](const std::string& keys) {
    if (write(d.sock, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) Fail("caller write");
  };
  const std::string right = "\x1b[C", left = "\x1b[D";
  if (!WaitFor(d, kBarRest, 10)) Fail("no first screen");
  WaitQuiet(d, 0.3);
  phase("first screen");
  for (int p = 2; p <= 11; ++p) {
    send("\r");  // NEXT
    if (!WaitFor(d, "PaGE [" + std::to_string(p) + "/", 5, mark)) Fail("page " + std::to_string(p) + " did not come");
    WaitQuiet(d, 0.2);
  }
  phase("ten page moves (NEXT)");
  // VIEW NFO is four entries right of NEXT.
  for (int k = 0; k < 4; ++k) send(right);
  send("\r");
  WaitFor(d, "USERS NAME/HANDLE:", 5, mark);
  WaitQuiet(d, 0.2);
  std::size_t typed = d.received.size();
  send("Member 00500 Surname\r");
  // The Enter prompt blinks until a key comes; the key is taken after one
  // round of the blink.
  if (!WaitFor(d, kEnterPrompt, 5, typed)) Fail("no information screen");
  send("\r");
  WaitQuiet(d, 0.3);
  phase("information screen (VIEW NFO, name, Enter)");
  for (int k = 0; k < 5; ++k) send(right);
  send("\r");
  WaitFor(d, "TO SEARCH FOR:", 5, mark);
  WaitQuiet(d, 0.2);
  typed = d.received.size();
  send("Member 0099\r");  // ten users: one screen of results
  if (!WaitFor(d, kEnterPrompt, 5, typed)) Fail("no search results");
  send("\r");
  if (!WaitFor(d, "[END OF SEARCH]", 5, mark)) Fail("no end of search");
  WaitQuiet(d, 0.8);
  phase("search (SEARCH, fragment, one screen, Enter)");
  send(left);  // EXIT, left of NEXT
  send("\r");
  while (Drain(d, 2)) {
  }
  phase("EXIT and the end banner");
  int st = 0;
  wait4(d.pid, &st, 0, &d.usage);
  Waited(d.pid);
  close(d.sock);
  stream = d.received;
  return phases;
}

void PrintWaste(const char* mode, const Waste& w, bool avatar) {
  std::printf("| %s | %d | %d | %d | %ld | %ld | %d | %d | %s |\n", mode, w.gotos, w.notShortest, w.noMove, w.ruleExtra,
              w.beyond, w.colours, w.sameColour, avatar ? "-" : std::to_string(w.longColours).c_str());
}

int Bytes() {
  const fs::path users = B.work / "users1000";
  if (!fs::exists(users / "USERS.BBS")) WriteUsers(users, 1000);
  std::string ansi, avatar, ansi2, avatar2;
  auto pa = Session(false, users, ansi);
  auto pv = Session(true, users, avatar);
  // Byte counts do not depend on timing; a second session shows it.
  Session(false, users, ansi2);
  Session(true, users, avatar2);
  const bool same = ansi == ansi2 && avatar == avatar2;
  // DOOR_BENCH_STREAMS=DIR keeps the two streams, to compare builds byte by byte.
  if (const char* dir = std::getenv("DOOR_BENCH_STREAMS")) {
    std::ofstream(fs::path(dir) / "session.ans", std::ios::binary) << ansi;
    std::ofstream(fs::path(dir) / "session.avt", std::ios::binary) << avatar;
  }
  std::printf("| Phase | ANSI bytes | AVATAR bytes |\n|---|---|---|\n");
  std::size_t ta = 0, tv = 0;
  for (std::size_t i = 0; i < pa.size() && i < pv.size(); ++i) {
    std::printf("| %s | %zu | %zu |\n", pa[i].name, pa[i].bytes, pv[i].bytes);
    ta += pa[i].bytes;
    tv += pv[i].bytes;
  }
  std::printf("| **whole session** | **%zu** | **%zu** |\n\n", ta, tv);
  if (same) std::printf("A second session sent the same bytes, in both modes.\n\n");
  else
    std::printf("A second session sent other bytes (ANSI %zu, AVATAR %zu): the counts vary with timing.\n\n",
                ansi2.size(), avatar2.size());
  std::printf("Cursor moves and colour changes in those streams, each checked against the cursor "
              "position the caller's terminal has (libvterm for ANSI, the tests' AVATAR decoder):\n\n");
  std::printf("| Mode | Cursor moves | Longer than the rule's shortest | To where the cursor was | Bytes over the rule | "
              "Bytes forms outside the rule would save | Colour changes | Changing nothing | Longer than the colour rule |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  // The display file reaches the caller as the file has it; its moves are
  // the file's, not the kit's, and are counted apart.
  auto art = [](const std::string& stream, const char* file, std::size_t& from, std::size_t& to) {
    std::string a = Slurp(B.bin / file);
    while (!a.empty() && a.back() == '\x1a') a.pop_back();
    from = a.empty() ? std::string::npos : stream.find(a);
    to = from == std::string::npos ? from : from + a.size();
  };
  std::size_t af = 0, at = 0, vf = 0, vt = 0;
  art(ansi, "VOK_USER.ANS", af, at);
  art(avatar, "VOK_USER.AVT", vf, vt);
  Waste wa;
#ifdef DOOR_BENCH_VTERM
  wa = AnsiWaste(ansi, af, at);
  PrintWaste("ANSI", wa, false);
#endif
  Waste wv = AvatarWaste(avatar, vf, vt);
  PrintWaste("AVATAR", wv, true);
  std::printf("\nThe display file VOK_USER (sent as it is, %s in the ANSI stream, %s in the AVATAR one) holds "
              "%d and %d cursor moves of its own; the kit's shortest forms would save %ld and %ld bytes there.\n",
              af == std::string::npos ? "not found" : "found whole", vf == std::string::npos ? "not found" : "found whole",
              wa.artMoves, wv.artMoves, wa.artExtra, wv.artExtra);
  for (const auto& e : wa.examples) std::printf("\n- ANSI: `%s`", e.c_str());
  for (const auto& e : wv.examples) std::printf("\n- AVATAR: `%s`", e.c_str());
  std::printf("\n");
  WriteFile(B.work.parent_path() / "session.ansi", ansi);
  WriteFile(B.work.parent_path() / "session.avt", avatar);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: door_bench idle SECONDS [RUNS] | startup [RUNS] | bytes | latency [FIRST SECOND [MORE]] | "
                 "frame [RUNS]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  B.bin = ProgramDir();
  if (!fs::exists(B.bin / "vok_user") || !fs::exists(B.bin / "make_board")) Fail("vok_user or make_board not built");
  char tmpl[] = "/tmp/vok_bench.XXXXXX";
  if (!mkdtemp(tmpl)) Fail("mkdtemp");
  B.work = fs::path(tmpl) / "w";
  fs::create_directories(B.work);
  const std::string cmd = argv[1];
  int rc = 2;
  if (cmd == "idle") rc = Idle(argc > 2 ? std::atof(argv[2]) : 60, argc > 3 ? std::atoi(argv[3]) : 3);
  else if (cmd == "startup") rc = Startup(argc > 2 ? std::atoi(argv[2]) : 21);
  else if (cmd == "bytes") rc = Bytes();
  else if (cmd == "frame") rc = BigFrame(argc > 2 ? std::atoi(argv[2]) : 7);
  else if (cmd == "latency")
    rc = Latency(argc > 2 ? std::atof(argv[2]) : 10, argc > 3 ? std::atof(argv[3]) : 30, argc > 4 ? std::atoi(argv[4]) : 40);
  else std::fprintf(stderr, "unknown benchmark %s\n", cmd.c_str());
  Cleanup();
  return rc;
}
