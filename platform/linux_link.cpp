// The Linux serial driver: the FOSSIL calls over a socket, a terminal, a
// serial device or the program's own standard input and output.
//
// Which connection stands behind port p (COM p+1) is read at Init from the
// environment variable FOSSIL_COM<p+1> (link_setting.h): standard input and
// output, a descriptor the board left open, a serial device or a TCP
// connection to a board waiting for the door, with telnet and UTF-8 on the
// wire when asked. FOSSIL_STALL_SECONDS is the stall window: output that has
// been waiting that long and moved less than 1% of the line rate within the
// last window counts as stalled, and the caller as gone. Once the session is
// ending (EndOutputWithin), every wait for output ends by one deadline, and
// what is still queued then is dropped.
//
// Output collects in a transmit buffer and leaves in blocks: when the buffer
// is full (16 KB) and when the kit flushes it before a wait, so that a long
// display costs one system call per block, not one per piece; every 4 KB of
// it the connection is looked at for the caller's keys. Input is read in
// blocks into a receive buffer that holds it already decoded (telnet commands
// removed, UTF-8 turned back into CP437: on a CP437 wire the caller's
// well-formed UTF-8 too, as a board that passes a UTF-8 caller's keys through
// sends them). A character whose rest has not come is given up 100 ms after
// its last byte, as the bytes that came (on a UTF-8 wire, as '?'). A port's
// wire can be switched to UTF-8 once open (start-up found the caller's
// terminal shows it). Between waits the connection is
// looked at only when the last wait saw input on it, after output has left,
// or after a while without a look (host ReadGate's rule), so that the kit's
// key polls between pieces of output cost no system call. A terminal is put
// in raw mode and an output descriptor the driver does not own is made
// non-blocking; both are put back at Deinit and at exit. Port 255 is the
// session without a caller.
#include "platform/linux_link.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/link_setting.h"
#include "platform/serial_driver.h"
#include "platform/telnet.h"
#include "platform/wire_utf8.h"

namespace host {
namespace {

constexpr std::uint16_t kNoPort = 255;        // the session without a caller
constexpr std::size_t kTxCapacity = 16384;    // transmit buffer, in wire bytes: one block
constexpr std::size_t kLookEvery = 4096;      // output between two looks for the caller's keys
constexpr std::size_t kRxCapacity = 1024;     // receive buffer, in decoded bytes
constexpr std::size_t kReadBlock = 512;       // most bytes taken by one read
constexpr int kStatusWaitMs = 10;             // one wait of a caller polling for empty output
constexpr std::int64_t kRefreshMs = ReadGate::kStaleMs;  // longest time between looks at the connection
constexpr unsigned kModemCheckMs = 1000;      // a modem line's carrier is looked at this often
constexpr std::size_t kEncodeChunk = 256;     // bytes encoded at a time for telnet or UTF-8
constexpr int kConnectTimeoutMs = 10000;      // a board waiting for the door to connect back
constexpr std::int64_t kDrainBuckets = 32;    // the stall window is counted in this many pieces
constexpr std::int64_t kCharacterRestMs = 100;  // a character's rest may come this long after a byte
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

// The ending deadline (monotonic ms): set from a signal handler, so a lock-free atomic.
std::atomic<std::int64_t> outputDeadline{kNoDeadline};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---------------------------------------------------------------------------
// The state of one open port.

struct LinkPort {
  LinkSetting setting;
  bool utf8 = false;              // UTF-8 on the wire now: the setting's, or switched to
  int in = -1, out = -1;          // descriptors read and written
  bool ownsFd = false;            // a device opened here, closed at Deinit
  bool inSocket = false, outSocket = false;
  bool tty = false;               // the input descriptor is a terminal
  bool modemLines = false;        // the terminal reports modem lines (TIOCMGET)
  bool rawSet = false;            // savedTermios is to be put back
  termios savedTermios{};
  int savedOutFlags = -1;         // file status flags to put back, -1 for none
  bool noDelaySet = false;        // TCP_NODELAY was off and is to be put back
  std::int64_t stallMs = kDefaultStallSeconds * 1000;

  bool lost = false;              // the caller is gone for good
  bool dtrLow = false;            // DTR lowered: no carrier while low
  bool cd = true;                 // carrier detect, last read of the modem lines
  int deviceQueue = 0;            // bytes in the terminal's own output queue

  std::vector<std::uint8_t> tx;   // wire bytes not yet written, from txHead
  std::size_t txHead = 0;
  std::int64_t backlogSince = -1;  // since when the transmit buffer has held output, -1 empty
  struct Drained {
    std::int64_t bucket;          // NowMs() / drainBucketMs
    std::size_t bytes;            // bytes that left within it
  };
  std::deque<Drained> drained;    // output the peer took within the last stall window
  std::uint64_t written = 0;      // wire bytes the connection accepted
  std::uint64_t taken = 0;        // of them, what the peer took: the high-water mark of
                                  //   written less what the connection still holds
  std::int64_t drainBucketMs = 1000;
  std::uint32_t callRate = 0;     // bits per second the board reported, 0 unknown
  std::uint32_t deviceRate = 0;   // bits per second of a terminal line, 0 none
  bool dropping = false;          // past the ending deadline: output is discarded
  std::array<std::uint8_t, kRxCapacity> rx{};  // decoded bytes, rxHead..rxTail
  std::size_t rxHead = 0, rxTail = 0;

  std::int64_t lastRefresh = 0;   // when Status last looked at the connection (coarse clock)
  bool stale = true;              // the next Status must look again
  bool sentSinceStatus = true;    // Send ran since the last Status
  std::uint64_t epochSeen = 0;    // the host's readiness epoch Status last took in
  std::int64_t lastStatus = 0;    // when Status was last asked (coarse clock)
  std::uint64_t sleepsSeen = 0;   // the host's sleep count at the last Status
  std::size_t queuedSinceLook = 0;  // bytes queued since readers last had to look

  TelnetState tn;
  WireUtf8Decoder u8;             // the caller's UTF-8 on a UTF-8 wire
  Cp437WireDecoder cp437In;       // the caller's bytes on a CP437 wire
  std::int64_t characterSince = 0;  // when a byte of the character begun came
};

struct LinuxLinkState {
  std::map<std::uint16_t, LinkPort> ports;  // open ports
  bool exitHookInstalled = false;
  std::string openProblem;  // why the last Init did not open its connection; empty when it did
};
LinuxLinkState linuxLink;

LinkPort* OpenPort(std::uint16_t port) {
  if (port == kNoPort) return nullptr;
  auto it = linuxLink.ports.find(port);
  return it == linuxLink.ports.end() ? nullptr : &it->second;
}

std::size_t TxPending(const LinkPort& p) { return p.tx.size() - p.txHead; }
std::size_t RxWaiting(const LinkPort& p) { return p.rxTail - p.rxHead; }

bool Carrier(const LinkPort& p) { return !p.lost && !p.dtrLow && (!p.modemLines || p.cd); }

void ClearTx(LinkPort& p) {
  p.tx.clear();
  p.txHead = 0;
  p.backlogSince = -1;
  WatchOutput(p.out, false);
}

void LoseCarrier(LinkPort& p) {
  p.lost = true;
  ClearTx(p);
  UnwatchDescriptor(p.in);  // nothing more is read: its hang-up wakes no wait
}

// Past the ending deadline what is queued is dropped, and so is every later
// byte: the exit steps go on whatever the caller does.
bool EndingTimeUp(LinkPort& p) {
  if (!p.dropping) {
    if (NowMs() < outputDeadline.load(std::memory_order_relaxed)) return false;
    p.dropping = true;
  }
  ClearTx(p);
  if (p.tty) ::tcflush(p.out, TCOFLUSH);
  p.deviceQueue = 0;
  return true;
}

// How long a wait may last before the ending deadline, at most capMs.
int UntilDeadline(int capMs) {
  std::int64_t left = outputDeadline.load(std::memory_order_relaxed) - NowMs();
  if (left < 1) return 0;
  return left < capMs ? static_cast<int>(left) : capMs;
}

// Notes bytes that left, in the bucket of now; buckets older than the stall
// window go.
void NoteDrained(LinkPort& p, std::size_t n) {
  std::int64_t now = NowMs();
  std::int64_t bucket = now / p.drainBucketMs;
  if (!p.drained.empty() && p.drained.back().bucket == bucket) p.drained.back().bytes += n;
  else p.drained.push_back({bucket, n});
  while (!p.drained.empty() && (p.drained.front().bucket + 1) * p.drainBucketMs <= now - p.stallMs)
    p.drained.pop_front();
}

// Appends wire bytes, without escaping, to the transmit buffer.
void QueueRaw(LinkPort& p, const std::uint8_t* b, std::size_t n) {
  if (p.lost) return;
  if (p.dropping) return;
  if (TxPending(p) == 0) {
    p.tx.clear();
    p.txHead = 0;
    if (p.backlogSince < 0) p.backlogSince = NowMs();
  } else if (p.txHead > 0 && p.tx.size() + n > kTxCapacity) {
    p.tx.erase(p.tx.begin(), p.tx.begin() + static_cast<std::ptrdiff_t>(p.txHead));
    p.txHead = 0;
  }
  p.tx.insert(p.tx.end(), b, b + n);
}

// Bytes the connection itself still holds for the peer (a terminal's output
// queue, a socket's unsent or unread bytes, a pipe's contents); 0 when it
// cannot tell.
int ConnectionQueued(const LinkPort& p) {
  int q = 0;
  unsigned long request = p.tty ? TIOCOUTQ : p.outSocket ? SIOCOUTQ : FIONREAD;
  return ::ioctl(p.out, request, &q) == 0 && q > 0 ? q : 0;
}

// What the peer has taken since the last look goes on the stall rule's
// count: bytes that merely sit in the connection's own queue (a TCP send
// buffer grows to megabytes while nobody reads) have not moved. The count
// never goes back: a socket pair's queue counts its buffers' overhead too.
void NoteTaken(LinkPort& p) {
  const auto held = static_cast<std::uint64_t>(ConnectionQueued(p));
  const std::uint64_t taken = p.written > held ? p.written - held : 0;
  if (taken <= p.taken) return;
  NoteDrained(p, static_cast<std::size_t>(taken - p.taken));
  p.taken = taken;
}

// The caller's receive buffer holds bytes the kit has not taken: its input
// is not waited for until they are (the kit takes them one poll at a time,
// and may stop while its own queue is full).
void UpdateInputHold(LinkPort& p) { HoldInput(p.in, RxWaiting(p) > 0); }

// Writes what the descriptor takes now; a failed write is the caller gone.
// Output that leaves makes every reader look at its descriptor once more;
// output the descriptor does not take yet is handed on when a wait sees room
// for it.
void FlushNow(LinkPort& p) {
  bool wrote = false;
  while (!p.lost && TxPending(p) > 0) {
    const std::uint8_t* b = p.tx.data() + p.txHead;
    std::size_t n = TxPending(p);
    ssize_t w = p.outSocket ? ::send(p.out, b, n, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(p.out, b, n);
    if (w > 0) {
      p.txHead += static_cast<std::size_t>(w);
      p.written += static_cast<std::uint64_t>(w);
      wrote = true;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    LoseCarrier(p);
  }
  if (wrote || p.backlogSince >= 0) NoteTaken(p);
  if (TxPending(p) == 0) {
    p.tx.clear();
    p.txHead = 0;
    // The backlog lasts while the connection still holds output for the
    // peer: a trickle that empties our buffer into it does not end it.
    if (p.backlogSince >= 0 && p.taken == p.written) p.backlogSince = -1;
  }
  if (wrote) ExpireReadiness();
  if (!p.lost) WatchOutput(p.out, TxPending(p) > 0);
}

// ---------------------------------------------------------------------------
// Input decoding: telnet first, then UTF-8, into the receive buffer.

void PushRx(LinkPort& p, std::uint8_t b) {
  if (p.rxTail == p.rx.size()) {  // reads leave room, so this only compacts
    std::size_t n = RxWaiting(p);
    for (std::size_t i = 0; i < n; ++i) p.rx[i] = p.rx[p.rxHead + i];
    p.rxHead = 0;
    p.rxTail = n;
    if (p.rxTail == p.rx.size()) return;
  }
  p.rx[p.rxTail++] = b;
}

constexpr std::size_t kMaxDecoded = Cp437WireDecoder::kMaxOut;  // most bytes one wire byte gives
static_assert(WireUtf8Decoder::kMaxOut <= kMaxDecoded);

bool HoldingCharacter(const LinkPort& p) { return p.utf8 ? p.u8.Holding() : p.cp437In.Holding(); }

void DeliverData(LinkPort& p, std::uint8_t b) {
  std::uint8_t out[kMaxDecoded];
  std::size_t n = p.utf8 ? p.u8.Feed(b, out) : p.cp437In.Feed(b, out);
  for (std::size_t i = 0; i < n; ++i) PushRx(p, out[i]);
  if (HoldingCharacter(p)) p.characterSince = NowMs();
}

// The character begun is given up: its bytes as they came on a CP437 wire,
// '?' on a UTF-8 one.
void GiveUpCharacter(LinkPort& p) {
  std::uint8_t out[kMaxDecoded];
  std::size_t n = p.utf8 ? p.u8.Flush(out) : p.cp437In.Flush(out);
  for (std::size_t i = 0; i < n; ++i) PushRx(p, out[i]);
  UpdateInputHold(p);
}

// A character whose rest has not come within kCharacterRestMs of its last
// byte is given up, so that a CP437 caller's lone "├" is not held for ever;
// until then the next wait ends in time for it. The milliseconds still to
// go, 0 when nothing is held any more (or the receive buffer has no room for
// the bytes yet: the kit is taking it).
std::int64_t GiveUpStaleCharacter(LinkPort& p) {
  if (!HoldingCharacter(p)) return 0;
  const std::int64_t left = p.characterSince + kCharacterRestMs - NowMs();
  if (left > 0) {
    LimitNextWait(static_cast<unsigned>(left));
    return left;
  }
  if (kRxCapacity - RxWaiting(p) >= kMaxDecoded) GiveUpCharacter(p);
  return 0;
}

// Answers to the peer's telnet commands are queued after the block.
void DecodeInput(LinkPort& p, const std::uint8_t* b, std::size_t n) {
  if (!p.setting.telnet) {
    for (std::size_t i = 0; i < n; ++i) DeliverData(p, b[i]);
    return;
  }
  std::vector<std::uint8_t> reply;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t data;
    if (p.tn.Feed(b[i], data, reply)) DeliverData(p, data);
  }
  if (!reply.empty()) QueueRaw(p, reply.data(), reply.size());
}

// Reads one block; end of input or a read error is the caller gone.
void ReadInput(LinkPort& p) {
  std::size_t room = kRxCapacity - RxWaiting(p);
  // Decoding never yields more bytes than it reads, plus the three a
  // character begun may hold.
  if (room <= kMaxDecoded) return;
  std::uint8_t buf[kReadBlock];
  std::size_t want = room - kMaxDecoded < sizeof buf ? room - kMaxDecoded : sizeof buf;
  ssize_t r;
  do {
    r = p.inSocket ? ::recv(p.in, buf, want, MSG_DONTWAIT) : ::read(p.in, buf, want);
  } while (r < 0 && errno == EINTR);
  if (r > 0) {
    DecodeInput(p, buf, static_cast<std::size_t>(r));
    UpdateInputHold(p);
    if (static_cast<std::size_t>(r) == want) p.stale = true;  // more may be waiting
  } else if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    LoseCarrier(p);
  }
}

// Waits at most timeoutMs for input (when takeInput and the receive buffer
// has room) or for room for output (when giveOutput and output is pending),
// and acts on what the connection shows: reads a block, writes what it takes,
// notices hang-up.
void PollConnection(LinkPort& p, int timeoutMs, bool takeInput, bool giveOutput) {
  if (p.lost) return;
  bool wantIn = takeInput && kRxCapacity - RxWaiting(p) > kMaxDecoded;
  bool wantOut = giveOutput && TxPending(p) > 0;
  pollfd f[2];
  nfds_t nf = 0;
  int inIdx = -1, outIdx = -1;
  if (wantIn) {
    f[nf] = pollfd{p.in, POLLIN, 0};
    inIdx = static_cast<int>(nf++);
  }
  if (wantOut) {
    if (inIdx >= 0 && p.in == p.out) {
      f[inIdx].events |= POLLOUT;
      outIdx = inIdx;
    } else {
      f[nf] = pollfd{p.out, POLLOUT, 0};
      outIdx = static_cast<int>(nf++);
    }
  }
  int r = ::poll(f, nf, timeoutMs);
  if (r <= 0) return;
  if (inIdx >= 0) {
    short ev = f[inIdx].revents;
    if (ev & POLLIN) ReadInput(p);
    else if (ev & (POLLHUP | POLLERR | POLLNVAL)) LoseCarrier(p);
  }
  if (outIdx >= 0 && (f[outIdx].revents & (POLLOUT | POLLHUP | POLLERR)) != 0) FlushNow(p);
}

bool Stalled(const LinkPort& p);

// Output the connection holds that the peer does not take ends the session
// by the stall rule, also when our own buffer has emptied into a connection
// that takes more and more of it (a TCP send buffer); a backlog the peer has
// taken whole is over.
void CheckBacklog(LinkPort& p) {
  if (p.backlogSince < 0 || p.lost) return;
  NoteTaken(p);
  if (TxPending(p) == 0 && p.taken == p.written) p.backlogSince = -1;
  else if (Stalled(p)) LoseCarrier(p);
}

// Looks at the connection without waiting: input when none is waiting (so
// an end of input shows only after the bytes before it are taken), the modem
// lines and the terminal's output queue. Output is left to Send and Flush.
void Refresh(LinkPort& p) {
  p.lastRefresh = CoarseMs();
  p.stale = false;
  PollConnection(p, 0, RxWaiting(p) == 0, false);
  if (p.lost) return;
  if (RxWaiting(p) > 0) {
    // Input is held (nothing is read while the kit has bytes to take), but a
    // connection that is gone shows: the hang-up ends the session now.
    pollfd f{p.in, 0, 0};
    if (::poll(&f, 1, 0) == 1 && (f.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      LoseCarrier(p);
      return;
    }
  }
  CheckBacklog(p);
  if (p.lost) return;
  if (p.modemLines) {
    int bits = 0;
    if (::ioctl(p.in, TIOCMGET, &bits) == 0) p.cd = (bits & TIOCM_CD) != 0;
  }
  p.deviceQueue = 0;
  if (p.tty && TxPending(p) == 0) {
    int q = 0;
    if (::ioctl(p.out, TIOCOUTQ, &q) == 0) p.deviceQueue = q;
  }
}

// The least output that must leave within one stall window: 1% of the line
// rate (the slower of the board's rate for the call and the line's own), or
// a single byte when no rate is known.
std::size_t LeastMoved(const LinkPort& p) {
  std::uint32_t rate = p.callRate;
  if (p.deviceRate != 0 && (rate == 0 || p.deviceRate < rate)) rate = p.deviceRate;
  // rate / 10 bytes a second (start, 8 data and stop bits), 1% of it over the window.
  std::int64_t bytes = static_cast<std::int64_t>(rate) * (p.stallMs / 1000) / 10 / 100;
  return bytes > 1 ? static_cast<std::size_t>(bytes) : 1;
}

// Stalled: output has been waiting for a whole stall window and less than
// the least it must move left within it, so a trickle does not hold a
// connection that has stopped reading.
bool Stalled(const LinkPort& p) {
  std::int64_t now = NowMs();
  if (p.backlogSince < 0 || now - p.backlogSince < p.stallMs) return false;
  std::size_t moved = 0;
  for (const auto& d : p.drained)
    if ((d.bucket + 1) * p.drainBucketMs > now - p.stallMs) moved += d.bytes;
  return moved < LeastMoved(p);
}

// Waits until the transmit buffer has room for need bytes (kTxCapacity: until
// it is empty). Stalled output is the caller gone: the bytes are dropped.
// Past the ending deadline the queue is dropped instead. False when the
// bytes are not to be queued.
bool WaitForRoom(LinkPort& p, std::size_t need) {
  for (;;) {
    FlushNow(p);
    if (p.lost) return false;
    if (TxPending(p) + need <= kTxCapacity) return true;
    if (EndingTimeUp(p)) return false;
    if (Stalled(p)) {
      LoseCarrier(p);
      return false;
    }
    // Input is taken meanwhile, so a peer that waits for us to read before
    // it reads again cannot lock both sides. A signal ends the poll early.
    // It ends by the ending deadline, and when the stall rule may next hold:
    // the backlog a whole window old, then as each piece of it passes.
    std::int64_t untilWindow = p.backlogSince + p.stallMs - NowMs();
    std::int64_t next = untilWindow > 0 ? untilWindow : p.drainBucketMs;
    int waitMs = UntilDeadline(next < 1000 ? static_cast<int>(next) : 1000);
    PollConnection(p, waitMs < 1 ? 1 : waitMs, true, true);
  }
}

// Wire bytes for one byte sent: UTF-8 for CP437's upper half when asked, and
// a data byte 255 doubled under telnet.
std::size_t EncodeByte(const LinkPort& p, std::uint8_t b, std::uint8_t* out) {
  if (p.utf8) return EncodeWireUtf8(b, out);  // never a byte 255
  if (p.setting.telnet) return TelnetState::Escape(b, out);
  out[0] = b;
  return 1;
}

// ---------------------------------------------------------------------------
// Opening and closing.

void RestoreTerminal(LinkPort& p) {
  if (p.rawSet) ::tcsetattr(p.in, TCSANOW, &p.savedTermios);
  p.rawSet = false;
  if (p.savedOutFlags != -1) ::fcntl(p.out, F_SETFL, p.savedOutFlags);
  p.savedOutFlags = -1;
  const int off = 0;
  if (p.noDelaySet) ::setsockopt(p.out, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
  p.noDelaySet = false;
}

// At exit the terminals are given back as they were found.
void RestoreAllAtExit() {
  for (auto& [port, p] : linuxLink.ports) RestoreTerminal(p);
}

// The bits per second of a terminal speed, 0 for none known.
std::uint32_t BitsPerSecond(speed_t speed) {
  static const std::pair<speed_t, std::uint32_t> kSpeeds[] = {
      {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},     {B4800, 4800},
      {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
      {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  for (const auto& [s, bps] : kSpeeds)
    if (s == speed) return bps;
  return 0;
}

bool DescriptorOpen(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFL) != -1; }

bool IsSocket(int fd) {
  struct stat st{};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// The words of an errno value, as a sentence goes on ("connection refused").
std::string ErrorWords(int err) {
  std::string w = std::strerror(err);
  if (!w.empty() && w[0] >= 'A' && w[0] <= 'Z' && (w.size() < 2 || !(w[1] >= 'A' && w[1] <= 'Z')))
    w[0] = static_cast<char>(w[0] - 'A' + 'a');
  return w;
}

// Connects to a board that waits for the door on address:port; the
// descriptor, or -1 when no address of it answers within the time bound
// (why is in problem).
int ConnectTcp(const std::string& address, int port, std::string& problem) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string target = address + " port " + std::to_string(port);
  if (int e = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found); e != 0) {
    problem = "looking up " + address + ": " + ::gai_strerror(e);
    return -1;
  }
  int fd = -1;
  int lastErr = 0;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      lastErr = errno;
      continue;
    }
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    int err = r == 0 ? 0 : errno;
    if (r != 0 && err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      socklen_t len = sizeof err;
      do {
        r = ::poll(&p, 1, kConnectTimeoutMs);
      } while (r < 0 && errno == EINTR);
      if (r == 0) err = ETIMEDOUT;
      else if (r < 0) err = errno;
      else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      r = err == 0 ? 0 : -1;
    }
    if (r != 0) {
      lastErr = err;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) problem = "connecting to " + target + ": " + ErrorWords(lastErr);
  return fd;
}

// Why an inherited socket cannot be the caller's connection; empty when it
// can: it must be a connected stream socket, not a listening or datagram one.
std::string SocketProblem(int fd) {
  const std::string what = "descriptor " + std::to_string(fd);
  int type = 0, listening = 0;
  socklen_t len = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type != SOCK_STREAM)
    return what + " is a " + std::string(type == SOCK_DGRAM ? "datagram (UDP)" : "packet") +
           " socket, not a caller's connection";
  len = sizeof listening;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening != 0)
    return what + " is a listening socket, not a caller's connection";
  sockaddr_storage peer{};
  len = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 && errno == ENOTCONN)
    return what + " is a socket connected to nobody";
  return {};
}

// Opens the connection a setting names; false when it names nothing usable,
// with why in problem.
bool OpenConnection(LinkPort& p, std::string& problem) {
  switch (p.setting.kind) {
    case LinkKind::kStdio:
      p.in = STDIN_FILENO;
      p.out = STDOUT_FILENO;
      if (DescriptorOpen(p.in) && DescriptorOpen(p.out)) return true;
      problem = "standard input or output is closed";
      return false;
    case LinkKind::kDescriptor:
      p.in = p.out = p.setting.fd;
      if (!DescriptorOpen(p.in)) {
        problem = "descriptor " + std::to_string(p.in) + " is not open";
        return false;
      }
      if (IsSocket(p.in)) problem = SocketProblem(p.in);
      return problem.empty();
    case LinkKind::kDevice: {
      int fd = ::open(p.setting.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        problem = p.setting.path + ": " + ErrorWords(errno);
        return false;
      }
      if (!::isatty(fd)) {
        ::close(fd);
        problem = p.setting.path + " is not a terminal";
        return false;
      }
      p.in = p.out = fd;
      p.ownsFd = true;
      return true;
    }
    case LinkKind::kTcp: {
      int fd = ConnectTcp(p.setting.address, p.setting.port, problem);
      if (fd < 0) return false;
      p.in = p.out = fd;
      p.ownsFd = true;
      return true;
    }
  }
  return false;
}

void SetUpConnection(LinkPort& p) {
  p.inSocket = IsSocket(p.in);
  p.outSocket = IsSocket(p.out);
  p.tty = ::isatty(p.in) != 0;
  if (p.tty && ::tcgetattr(p.in, &p.savedTermios) == 0) {
    termios raw = p.savedTermios;
    ::cfmakeraw(&raw);  // keeps the speed, the modem-control flags and flow control by wire
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    p.rawSet = ::tcsetattr(p.in, TCSANOW, &raw) == 0;
    int bits = 0;
    p.modemLines = ::ioctl(p.in, TIOCMGET, &bits) == 0;
    if (p.modemLines) p.cd = (bits & TIOCM_CD) != 0;
    p.deviceRate = BitsPerSecond(::cfgetospeed(&p.savedTermios));
  }
  // Output leaves in whole blocks and before every wait, so TCP's own
  // holding back of small segments only delays the answer to a key (by up
  // to the peer's delayed acknowledgement) and is turned off while the door
  // runs; a socket that is not TCP refuses the option.
  int noDelay = 1;
  socklen_t len = sizeof noDelay;
  if (p.outSocket && ::getsockopt(p.out, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len) == 0 && noDelay == 0) {
    const int on = 1;
    p.noDelaySet = ::setsockopt(p.out, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
  }
  if (!p.outSocket && !p.ownsFd) {
    int fl = ::fcntl(p.out, F_GETFL);
    if (fl != -1 && !(fl & O_NONBLOCK) && ::fcntl(p.out, F_SETFL, fl | O_NONBLOCK) == 0)
      p.savedOutFlags = fl;
  }
}

// Opens the negotiation (telnet.h) and sends it at once.
void StartTelnet(LinkPort& p) {
  std::vector<std::uint8_t> hello;
  p.tn.Start(hello);
  QueueRaw(p, hello.data(), hello.size());
  FlushNow(p);
}

void ClosePort(std::uint16_t port) {
  LinkPort* p = OpenPort(port);
  if (!p) return;
  if (!p->lost && TxPending(*p) > 0) WaitForRoom(*p, kTxCapacity);
  RestoreTerminal(*p);
  UnwatchDescriptor(p->in);
  WatchOutput(p->out, false);
  if (p->ownsFd) ::close(p->in);
  linuxLink.ports.erase(port);
}

std::uint16_t OpenLinkPort(std::uint16_t port) {
  if (port == kNoPort) return kFossilSignature;  // the driver is there; no line to open
  ClosePort(port);
  linuxLink.openProblem.clear();
  std::optional<LinkSetting> s = PortSetting(port);
  if (!s) {
    linuxLink.openProblem = "the setting names no connection";
    return 0;
  }
  LinkPort p;
  p.setting = *s;
  p.utf8 = s->charset == WireCharset::kUtf8;
  if (!OpenConnection(p, linuxLink.openProblem)) return 0;
  ::signal(SIGPIPE, SIG_IGN);  // a closed peer shows as a failed write, never ends the program
  if (!linuxLink.exitHookInstalled) {
    std::atexit(RestoreAllAtExit);
    linuxLink.exitHookInstalled = true;
  }
  p.stallMs = static_cast<std::int64_t>(StallSeconds()) * 1000;
  p.drainBucketMs = p.stallMs / kDrainBuckets > 100 ? p.stallMs / kDrainBuckets : 100;
  p.tx.reserve(kTxCapacity);
  p.lastRefresh = CoarseMs();
  LinkPort& q = linuxLink.ports.emplace(port, std::move(p)).first->second;
  SetUpConnection(q);
  WatchDescriptor(q.in);
  if (q.setting.telnet) StartTelnet(q);
  return kFossilSignature;
}

// ---------------------------------------------------------------------------
// The calls.

std::uint16_t LinkStatusWord(std::uint16_t port) {
  LinkPort* pp = OpenPort(port);
  if (!pp) return 0;
  LinkPort& p = *pp;
  // Status follows every piece the kit sends and every key poll; it looks at
  // the connection only when something may have changed there: the last wait
  // (or output that left) says input may be waiting, the kit asks again
  // after it slept with nothing sent in between (a loop waiting for output
  // to leave), or a while has passed without a look. A modem line is looked
  // at after every wait and at least once a second, for its carrier.
  const std::int64_t now = CoarseMs();  // these times need no better
  const std::uint64_t epoch = ReadinessEpoch();
  bool waited = false;
  if (epoch != p.epochSeen) {
    p.epochSeen = epoch;
    waited = true;
    if (MayRead(p.in) || p.modemLines) p.stale = true;
    else if (!p.stale) p.lastRefresh = now;  // the wait looked for us
  }
  if (p.modemLines) LimitNextWait(kModemCheckMs);
  const std::uint64_t slept = SleepCount();
  bool pollingAgain =
      !p.sentSinceStatus && !waited && (slept != p.sleepsSeen || now - p.lastStatus >= kRefreshMs);
  p.sleepsSeen = slept;
  p.lastStatus = now;
  if (p.stale || pollingAgain || now - p.lastRefresh >= kRefreshMs) Refresh(p);
  else if (p.backlogSince >= 0 && NowMs() - p.backlogSince >= p.stallMs) CheckBacklog(p);
  p.sentSinceStatus = false;
  // Asked again with nothing sent in between while output is still pending:
  // the caller waits for the output to leave, so wait here a little rather
  // than let it spin.
  bool pending = TxPending(p) > 0 || p.deviceQueue > 0;
  if (pending && EndingTimeUp(p)) {
    pending = false;
  } else if (pollingAgain && pending && Carrier(p)) {
    PollConnection(p, UntilDeadline(kStatusWaitMs), true, true);
    if (TxPending(p) > 0 && Stalled(p)) LoseCarrier(p);
    Refresh(p);
  }
  GiveUpStaleCharacter(p);
  std::uint16_t w = 0;
  if (Carrier(p)) w |= link_status::kCarrier;
  if (RxWaiting(p) > 0) w |= link_status::kDataWaiting;
  if (TxPending(p) == 0 && p.deviceQueue == 0) w |= link_status::kOutputEmpty;
  return w;
}

// Queues wire bytes, a full buffer leaving as one block; waits for room
// when the connection has not taken the block before. False when the bytes
// are not to be queued (the caller gone, the ending deadline passed).
bool QueueWire(LinkPort& p, const std::uint8_t* b, std::size_t n) {
  while (n > 0) {
    if (TxPending(p) >= kTxCapacity && !WaitForRoom(p, std::min(n, kTxCapacity / 4))) return false;
    if (p.lost || p.dropping) return false;
    std::size_t take = std::min(n, kTxCapacity - TxPending(p));
    QueueRaw(p, b, take);
    b += take;
    n -= take;
    if (TxPending(p) >= kTxCapacity) FlushNow(p);
    // Keys typed during long output are looked for every few kilobytes,
    // also while the block they go out in is still being filled.
    p.queuedSinceLook += take;
    if (p.queuedSinceLook >= kLookEvery) {
      p.queuedSinceLook = 0;
      ExpireReadiness();
    }
  }
  return true;
}

void LinkSend(std::uint16_t port, const std::uint8_t* bytes, std::size_t n) {
  LinkPort* pp = OpenPort(port);
  if (!pp) return;
  LinkPort& p = *pp;
  p.sentSinceStatus = true;
  if (p.dropping) return;
  if (!Carrier(p)) return;  // no caller: the bytes are dropped
  if (!p.utf8 && !p.setting.telnet) {
    QueueWire(p, bytes, n);
    return;
  }
  std::uint8_t wire[kEncodeChunk * 4];
  std::size_t i = 0;
  while (i < n && Carrier(p)) {
    std::size_t k = 0;
    for (std::size_t end = std::min(n, i + kEncodeChunk); i < end; ++i) k += EncodeByte(p, bytes[i], wire + k);
    if (!QueueWire(p, wire, k)) return;
  }
}

std::uint8_t LinkReceive(std::uint16_t port) {
  LinkPort* pp = OpenPort(port);
  if (!pp) return 0;
  LinkPort& p = *pp;
  while (RxWaiting(p) == 0) {
    if (!Carrier(p)) return 0;
    const std::int64_t rest = GiveUpStaleCharacter(p);
    if (RxWaiting(p) > 0) break;
    PollConnection(p, rest > 0 ? static_cast<int>(rest) : 1000, true, true);
    if (p.modemLines) Refresh(p);
  }
  std::uint8_t b = p.rx[p.rxHead++];
  // More may wait on the connection once the buffer is empty.
  if (p.rxHead == p.rxTail) {
    p.rxHead = p.rxTail = 0;
    p.stale = true;
    UpdateInputHold(p);
  }
  return b;
}

void LinkSetDtr(std::uint16_t port, bool on) {
  LinkPort* pp = OpenPort(port);
  if (!pp) return;
  LinkPort& p = *pp;
  p.stale = true;
  if (on) {
    if (p.modemLines) {
      int bit = TIOCM_DTR;
      ::ioctl(p.in, TIOCMBIS, &bit);
    }
    p.dtrLow = false;
    return;
  }
  // Lowering DTR hangs up: a modem line drops DTR; a socket is shut down;
  // anything else is no longer spoken to.
  int bit = TIOCM_DTR;
  if (p.modemLines && ::ioctl(p.in, TIOCMBIC, &bit) == 0) {
    p.dtrLow = true;
    ClearTx(p);
    return;
  }
  if (p.inSocket) ::shutdown(p.in, SHUT_RDWR);
  if (p.outSocket && p.out != p.in) ::shutdown(p.out, SHUT_RDWR);
  LoseCarrier(p);
}

void LinkPurge(std::uint16_t port) {
  LinkPort* p = OpenPort(port);
  if (!p) return;
  ClearTx(*p);
  if (p->tty) ::tcflush(p->out, TCOFLUSH);
  p->stale = true;
}

void LinkBreak(std::uint16_t port, bool on) {
  LinkPort* p = OpenPort(port);
  if (!p || !p->tty) return;
  ::ioctl(p->out, on ? TIOCSBRK : TIOCCBRK, 0);
}

void LinkFlush(std::uint16_t port) {
  LinkPort* p = OpenPort(port);
  if (!p) return;
  FlushNow(*p);
  // While the connection holds output for the peer, the wait ends in time
  // for the stall rule to look again: once the backlog is a window old, and
  // then as each piece of the window passes.
  if (p->backlogSince >= 0 && !p->lost) {
    const std::int64_t untilWindow = p->backlogSince + p->stallMs - NowMs();
    const std::int64_t next = untilWindow > 0 ? untilWindow : p->drainBucketMs;
    LimitNextWait(static_cast<unsigned>(std::min<std::int64_t>(next, 60000)));
  }
}

// What the transmit buffer and the connection itself hold for the peer.
std::size_t LinkQueuedOutput(std::uint16_t port) {
  LinkPort* p = OpenPort(port);
  if (!p || p->lost) return 0;
  return TxPending(*p) + static_cast<std::size_t>(ConnectionQueued(*p));
}

// A serial device is not watched: another descriptor of it held here could
// be the last one closed, and that would hang up the line.
int LinkHangupDescriptor(std::uint16_t port) {
  if (port == kNoPort) return -1;
  if (LinkPort* p = OpenPort(port)) return p->setting.kind == LinkKind::kDevice ? -1 : p->in;
  std::optional<LinkSetting> s = PortSetting(port);
  if (!s) return -1;
  switch (s->kind) {
    case LinkKind::kStdio: return DescriptorOpen(STDIN_FILENO) ? STDIN_FILENO : -1;
    case LinkKind::kDescriptor: return DescriptorOpen(s->fd) ? s->fd : -1;
    case LinkKind::kDevice:
    case LinkKind::kTcp: return -1;  // a connection of the driver's own, closed with the port
  }
  return -1;
}

class LinuxLinkImpl final : public Link {
 public:
  std::uint16_t Init(std::uint16_t port) override { return OpenLinkPort(port); }
  std::string OpenProblem(std::uint16_t) override { return linuxLink.openProblem; }
  void Deinit(std::uint16_t port) override { ClosePort(port); }
  std::uint16_t Status(std::uint16_t port) override { return LinkStatusWord(port); }
  void Send(std::uint16_t port, const std::uint8_t* bytes, std::size_t n) override {
    LinkSend(port, bytes, n);
  }
  std::uint8_t Receive(std::uint16_t port) override { return LinkReceive(port); }
  void SetDtr(std::uint16_t port, bool on) override { LinkSetDtr(port, on); }
  void Purge(std::uint16_t port) override { LinkPurge(port); }
  void Break(std::uint16_t port, bool on) override { LinkBreak(port, on); }
  void Flush(std::uint16_t port) override { LinkFlush(port); }
  int HangupDescriptor(std::uint16_t port) override { return LinkHangupDescriptor(port); }
  std::size_t QueuedOutput(std::uint16_t port) override { return LinkQueuedOutput(port); }
};

}  // namespace

bool DescriptorIsOpen(int fd) { return DescriptorOpen(fd); }

bool DescriptorIsSocket(int fd) { return IsSocket(fd); }

void EndOutputWithin(unsigned ms) {
  std::int64_t deadline = NowMs() + ms;
  std::int64_t current = outputDeadline.load();
  while (deadline < current && !outputDeadline.compare_exchange_weak(current, deadline)) {
  }
}

void ClearOutputDeadline() {
  outputDeadline.store(kNoDeadline);
  for (auto& [port, p] : linuxLink.ports) p.dropping = false;
}

void SetCallRate(std::uint16_t port, std::uint32_t bitsPerSecond) {
  if (LinkPort* p = OpenPort(port)) p->callRate = bitsPerSecond;
}

bool WireCharsetUnsaid(std::uint16_t port) {
  LinkPort* p = OpenPort(port);
  return p && p->setting.charset == WireCharset::kUnsaid;
}

void SetWireUtf8(std::uint16_t port, bool on) {
  LinkPort* p = OpenPort(port);
  if (!p || p->utf8 == on) return;
  GiveUpCharacter(*p);  // what came of a character under the old reading
  p->utf8 = on;
}

bool LinkUsesStdio(std::uint16_t port) {
  if (port == kNoPort) return false;
  std::optional<LinkSetting> s = PortSetting(port);
  return s && s->kind == LinkKind::kStdio;
}

Link& LinuxLink() {
  static LinuxLinkImpl l;
  return l;
}

}  // namespace host
