// The sysop's local terminal on Linux: raw mode and its restoration, the
// screen drawn as a diff of cell frames, the keyboard decoder from terminal
// sequences to PC keys, and the screen capture file.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/local_terminal.h"
#include "util/cp437.h"
#include "util/key_sequences.h"

namespace host {
namespace {

constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr unsigned kEscTimeoutMs = 50;  // a lone ESC stands for itself after this

// Crash signals after which the terminal mode is put back.
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Writes all of s, going on after interrupted and partial writes.
bool WriteAll(int fd, const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

volatile sig_atomic_t terminalDrawn = 0;   // something was drawn since attaching
volatile sig_atomic_t resizePending = 0;   // SIGWINCH arrived since the size was read

// ---------------------------------------------------------------------------
// The screen: the last frame drawn, and what the terminal's cursor and
// colours are known to be.
//
// A terminal smaller than 80x25 shows what fits and never lets a row scroll
// or run into the next: the columns past its width are left out, and the
// rows that fit above its last row are drawn, with a one-line notice of the
// size needed on that last row. The size is read at attaching and again
// after SIGWINCH; a new size redraws the whole screen.
class TerminalScreen final : public Screen {
 public:
  int fd = -1;

  void Reset(int outFd) {
    fd = outFd;
    frameValid_ = false;
    cursorKnown_ = attrKnown_ = false;
    ReadSize();
  }

  void Present(const std::uint8_t* cells, int cursorX, int cursorY) override {
    if (resizePending) TakeResize();
    const int rows = ShownRows(), cols = ShownCols();
    std::string out;
    out.reserve(frameValid_ ? 256 : 8192);
    bool drew = false;
    if (!frameValid_) {  // clear what lies beyond 80x25 on a larger terminal
      out += "\x1b[?25l\x1b[0m\x1b[2J";
      attrKnown_ = cursorKnown_ = false;
      drew = true;
      if (TooSmall()) DrawNotice(out);
    }
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kCols; ++col) {
        std::size_t i = static_cast<std::size_t>(row * kCols + col) * 2;
        std::uint8_t ch = cells[i], attr = cells[i + 1];
        if (frameValid_ && frame_[i] == ch && frame_[i + 1] == attr) continue;
        frame_[i] = ch;
        frame_[i + 1] = attr;
        if (row >= rows || col >= cols) continue;  // kept for a larger size, not drawn
        if (!drew) {
          out += "\x1b[?25l";  // hidden while drawing, shown again below
          drew = true;
        }
        if (!cursorKnown_ || row_ != row || col_ != col) MoveTo(out, row, col);
        if (!attrKnown_ || attr_ != attr) Sgr(out, attr);
        AppendUtf8(out, Cp437ToUnicode(ch));
        // After the last column the terminal waits to wrap; move explicitly.
        if (++col_ == cols) cursorKnown_ = false;
      }
    }
    frameValid_ = true;
    cursorX_ = cursorX;
    cursorY_ = cursorY;
    int cy = std::min(std::max(cursorY, 1), std::max(rows, 1)) - 1;
    int cx = std::min(std::max(cursorX, 1), cols) - 1;
    if (!cursorKnown_ || row_ != cy || col_ != cx) MoveTo(out, cy, cx);
    if (drew) out += "\x1b[?25h";
    if (out.empty()) return;
    // One write of the whole diff; a failed one leaves the frame unknown so
    // that the next Present draws everything.
    terminalDrawn = 1;
    if (!WriteAll(fd, out.data(), out.size())) frameValid_ = cursorKnown_ = attrKnown_ = false;
  }

  void Beep() override {
    terminalDrawn = 1;
    WriteAll(fd, "\a", 1);
  }
  bool Attached() const override { return true; }

  // After SIGWINCH: reads the size; a new one redraws the last frame whole.
  // True when it redrew.
  bool ServiceResize() {
    if (!resizePending) return false;
    if (!TakeResize() || !terminalDrawn) return false;
    Present(frame_.data(), cursorX_, cursorY_);
    return true;
  }

  // The row (1-based) below which the shell's prompt may follow: the last
  // shown row with anything on it, the notice's row on a small terminal
  // (the notice itself erased: it says nothing once the door is gone).
  int LastUsedRow() const {
    if (TooSmall()) return ShownRows() + 1;
    for (int row = ShownRows(); row > 0; --row)
      for (int col = 0; col < ShownCols(); ++col) {
        std::size_t i = static_cast<std::size_t>((row - 1) * kCols + col) * 2;
        if ((frame_[i] != ' ' && frame_[i] != 0) || (frame_[i + 1] & 0x70) != 0) return row;
      }
    return 1;
  }

  // A notice of the size needed stands on the terminal's last row.
  bool NoticeShown() const { return TooSmall() && frameValid_; }

  int TerminalRows() const { return termRows_; }
  int TerminalCols() const { return termCols_; }

 private:
  // The terminal's size; a terminal that tells none counts as 80x25.
  void ReadSize() {
    resizePending = 0;
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      termRows_ = ws.ws_row;
      termCols_ = ws.ws_col;
    } else {
      termRows_ = kRows;
      termCols_ = kCols;
    }
  }

  // Reads the size after SIGWINCH; true when it changed (the frame is then
  // drawn anew).
  bool TakeResize() {
    int rows = termRows_, cols = termCols_;
    ReadSize();
    if (rows == termRows_ && cols == termCols_) return false;
    frameValid_ = cursorKnown_ = attrKnown_ = false;
    return true;
  }

  bool TooSmall() const { return termRows_ < kRows || termCols_ < kCols; }
  // Rows of the screen drawn: all 25, or those above the notice's row.
  int ShownRows() const { return TooSmall() ? std::min(kRows, termRows_ - 1) : kRows; }
  int ShownCols() const { return std::min(kCols, termCols_); }

  // The notice on the row below the shown ones, cut to the terminal's width.
  void DrawNotice(std::string& out) {
    std::string text = " This screen needs 80x25; the terminal is ";
    AppendNumber(text, termCols_);
    text += 'x';
    AppendNumber(text, termRows_);
    text += ". ";
    text.resize(static_cast<std::size_t>(ShownCols()), ' ');
    MoveTo(out, ShownRows(), 0);
    out += "\x1b[0;30;47m";
    out += text;
    attrKnown_ = false;
    cursorKnown_ = false;
  }

  void MoveTo(std::string& out, int row, int col) {  // CUP, 0-based arguments
    out += "\x1b[";
    AppendNumber(out, row + 1);
    if (col > 0) {
      out += ';';
      AppendNumber(out, col + 1);
    }
    out += 'H';
    row_ = row;
    col_ = col;
    cursorKnown_ = true;
  }

  // SGR for a PC attribute: colours reset first, so no state carries over.
  void Sgr(std::string& out, std::uint8_t attr) {
    static constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour -> SGR colour
    out += "\x1b[0;";
    AppendNumber(out, ((attr & 0x08) ? 90 : 30) + kAnsiOfPc[attr & 7]);
    out += ';';
    AppendNumber(out, 40 + kAnsiOfPc[(attr >> 4) & 7]);
    if (attr & 0x80) out += ";5";
    out += 'm';
    attr_ = attr;
    attrKnown_ = true;
  }

  std::array<std::uint8_t, kCellBytes> frame_{};  // the cells as last presented
  bool frameValid_ = false;                       // frame_ is on the terminal
  int cursorX_ = 1, cursorY_ = 1;                 // the cursor as last presented
  int termRows_ = kRows, termCols_ = kCols;       // the terminal's size
  int row_ = 0, col_ = 0;                         // terminal cursor, 0-based
  bool cursorKnown_ = false;                      // row_/col_ are true
  std::uint8_t attr_ = 0;                         // terminal's current colours
  bool attrKnown_ = false;                        // attr_ is true
};

// ---------------------------------------------------------------------------
// The keyboard: raw bytes decoded into PC key bytes.

// PC scan code of a letter key, for Alt+letter.
std::uint8_t LetterScan(std::uint8_t letter) {
  static constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr std::uint8_t kFirst[] = {0x10, 0x1E, 0x2C};
  std::uint8_t up = (letter >= 'a' && letter <= 'z') ? static_cast<std::uint8_t>(letter - 32) : letter;
  for (int r = 0; r < 3; ++r) {
    std::size_t p = kRows[r].find(static_cast<char>(up));
    if (p != std::string_view::npos) return static_cast<std::uint8_t>(kFirst[r] + p);
  }
  return 0;
}

bool IsLetter(std::uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

class TerminalKeyboard final : public Keyboard {
 public:
  int fd = -1;

  void Reset(int inFd) {
    fd = inFd;
    dead_ = false;
    state_ = kGround;
    seq_.Reset();
    utf8_.Reset();
    keys_.clear();
    head_ = 0;
    gate_ = ReadGate{};
  }

  bool KeyWaiting() override {
    if (head_ == keys_.size()) Pump();
    return head_ < keys_.size();
  }

  std::uint8_t ReadKey() override {
    if (!KeyWaiting()) return 0;
    std::uint8_t k = static_cast<std::uint8_t>(keys_[head_++]);
    if (head_ == keys_.size()) keys_.clear(), head_ = 0;
    return k;
  }

 private:
  enum State { kGround, kEsc, kSequence };

  // Reads what the terminal sent; a sequence left incomplete with nothing
  // more arriving is given up after the ESC timeout.
  // Between waits the terminal is read only when the last wait saw input or
  // output has left since (ReadGate); an incomplete sequence is looked at on
  // every poll, and the next wait ends in time for its timeout.
  void Pump() {
    if (dead_) return;
    if (state_ == kGround && !gate_.ShouldLook(fd, MonotonicMs())) return;
    std::uint8_t buf[256];
    bool got = false;
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) Feed(buf[i]);
        got = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        // The terminal is gone (EIO after a hang-up): stop watching it, or
        // every wait would wake at once.
        UnwatchDescriptor(fd);
        dead_ = true;
      }
      break;
    }
    gate_.Drained(MonotonicMs());
    std::uint64_t now = NowMs();
    if (got)
      lastByteMs_ = now;
    else if (state_ != kGround && now - lastByteMs_ >= kEscTimeoutMs)
      GiveUpSequence();
    if (state_ != kGround) LimitNextWait(kEscTimeoutMs);
  }

  void Push(std::uint8_t b) { keys_ += static_cast<char>(b); }
  void PushExtended(std::uint8_t scan) {
    Push(0);
    Push(scan);
  }

  // An ordinary byte: UTF-8 to CP437, DEL as Backspace, NUL as the PC's 0, 3.
  void Ordinary(std::uint8_t b) {
    std::uint8_t c = 0;
    if (!utf8_.Feed(b, c)) return;
    if (c == 0x7F)
      Push(0x08);
    else if (c == 0)
      PushExtended(0x03);
    else
      Push(c);
  }

  void Feed(std::uint8_t b) {
    switch (state_) {
      case kGround:
        if (b == 0x1B) {
          state_ = kEsc;
          utf8_.Reset();
        } else {
          Ordinary(b);
        }
        return;
      case kEsc:
        if (b == '[' || b == 'O') {
          seq_.Reset();
          seq_.Feed(b);
          state_ = kSequence;
        } else if (IsLetter(b)) {
          PushExtended(LetterScan(b));  // Alt+letter
          state_ = kGround;
        } else if (b == 0x1B) {
          Push(0x1B);  // ESC ESC: the first stands alone
        } else {
          Push(0x1B);
          state_ = kGround;
          Ordinary(b);
        }
        return;
      case kSequence:
        switch (seq_.Feed(b)) {
          case KeyMatch::kMore:
            return;
          case KeyMatch::kKey:
            PushExtended(seq_.key);
            break;
          case KeyMatch::kNoKey:  // a key the PC lacks: dropped whole
            break;
          case KeyMatch::kBroken:  // a control byte breaks the sequence off and counts
            state_ = kGround;
            if (b < 0x20 || b > 0x7E) Feed(b);
            return;
        }
        state_ = kGround;
        return;
    }
  }

  // Nothing followed an incomplete sequence in time: ESC alone is ESC, ESC O
  // is Alt-O, anything else is ESC and its bytes as typed.
  void GiveUpSequence() {
    State s = state_;
    state_ = kGround;
    if (s == kSequence && seq_.Bytes() == "O") {
      PushExtended(LetterScan('O'));
      return;
    }
    Push(0x1B);
    if (s == kSequence)
      for (char c : seq_.Bytes()) Ordinary(static_cast<std::uint8_t>(c));
  }

  ReadGate gate_;               // whether a read may find something
  bool dead_ = false;           // read failed for good
  State state_ = kGround;       // where in an escape sequence the decoder is
  KeySequence seq_;             // bytes after ESC so far, through the key table
  Utf8Decoder utf8_;            // ordinary bytes, UTF-8 to CP437
  std::string keys_;            // decoded PC key bytes, read from head_
  std::size_t head_ = 0;
  std::uint64_t lastByteMs_ = 0;  // when the last bytes were read
};

// ---------------------------------------------------------------------------
// Attachment state. The fields the crash handler reads are set before the
// handler is installed and not changed while it is.
struct LocalTerminalState {
  bool attached = false;
  int inFd = -1, outFd = -1;
  termios saved{};                              // the mode to put back
  Screen* prevScreen = nullptr;                 // what was current before attaching
  Keyboard* prevKeyboard = nullptr;
  struct sigaction oldCrash[kCrashSignals.size()]{};  // actions replaced by ours
  struct sigaction oldResize{};                       // SIGWINCH's before ours
  bool atexitRegistered = false;
};
LocalTerminalState terminal;
volatile sig_atomic_t terminalRaw = 0;  // raw mode is on and saved is valid

TerminalScreen terminalScreen;
TerminalKeyboard terminalKeyboard;

// Puts the saved mode back; async-signal-safe.
void RestoreTerminalMode() {
  if (!terminalRaw) return;
  terminalRaw = 0;
  static const char kShow[] = "\x1b[0m\x1b[?25h\r\n";
  if (terminalDrawn) {
    ssize_t ignored = ::write(terminal.outFd, kShow, sizeof kShow - 1);
    (void)ignored;
  }
  tcsetattr(terminal.inFd, TCSANOW, &terminal.saved);
}

void CrashHandler(int sig, siginfo_t* info, void*) {
  RestoreTerminalMode();
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    if (kCrashSignals[i] == sig) sigaction(sig, &terminal.oldCrash[i], nullptr);
  // A fault re-runs the faulting instruction on return, now under the old
  // action; a sent signal (abort, kill) is raised again.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void DetachAtExit() { DetachLocalTerminal(); }

void ResizeSignal(int) { resizePending = 1; }

// ---------------------------------------------------------------------------
// Screen capture.
struct ScreenCaptureState {
  std::string path;                          // DOLK_SCREEN_FILE, empty for none
  const std::uint8_t* (*source)() = nullptr;  // the cells, for the hook and exit
  bool atexitRegistered = false;
};
ScreenCaptureState capture;
volatile sig_atomic_t captureRequested = 0;  // SIGUSR1 arrived

void CaptureSignal(int) {
  captureRequested = 1;
  WakeWaiter();  // the capture is served before the next wait
}

void CaptureAtExit() {
  if (capture.source) WriteScreenCapture(capture.source());
}

}  // namespace

bool AttachLocalTerminal(int inFd, int outFd) {
  if (terminal.attached || !isatty(inFd) || !isatty(outFd)) return false;
  termios saved{};
  if (tcgetattr(inFd, &saved) != 0) return false;
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;  // reads return at once with what is there
  raw.c_cc[VTIME] = 0;
  terminal.inFd = inFd;
  terminal.outFd = outFd;
  terminal.saved = saved;
  if (tcsetattr(inFd, TCSANOW, &raw) != 0) return false;
  terminalDrawn = 0;
  terminalRaw = 1;

  struct sigaction sa{};
  sa.sa_sigaction = CrashHandler;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &sa, &terminal.oldCrash[i]);
  if (!terminal.atexitRegistered) {
    std::atexit(DetachAtExit);
    terminal.atexitRegistered = true;
  }
  // A new window size only sets a flag; waits still wake for it (poll is
  // never restarted), other calls go on.
  struct sigaction resize{};
  resize.sa_handler = ResizeSignal;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &terminal.oldResize);

  terminalScreen.Reset(outFd);
  terminalKeyboard.Reset(inFd);
  terminal.prevScreen = SetScreen(&terminalScreen);
  terminal.prevKeyboard = SetKeyboard(&terminalKeyboard);
  WatchDescriptor(inFd);
  terminal.attached = true;
  return true;
}

void DetachLocalTerminal() {
  if (!terminal.attached) return;
  terminal.attached = false;
  UnwatchDescriptor(terminal.inFd);
  SetScreen(terminal.prevScreen);
  SetKeyboard(terminal.prevKeyboard);
  // Leave the shell's prompt below what the screen shows: the cursor on its
  // last used row, and the line end of the mode's restoration after it.
  if (terminalDrawn) {
    std::string below = "\x1b[";
    AppendNumber(below, terminalScreen.LastUsedRow());
    below += ";1H";
    if (terminalScreen.NoticeShown()) below += "\x1b[0m\x1b[2K";  // the size notice goes with the door
    WriteAll(terminal.outFd, below.data(), below.size());
  }
  RestoreTerminalMode();
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &terminal.oldCrash[i], nullptr);
  sigaction(SIGWINCH, &terminal.oldResize, nullptr);
}

bool LocalTerminalAttached() { return terminal.attached; }

bool LocalTerminalAvailable(int inFd, int outFd) { return isatty(inFd) && isatty(outFd); }

bool ServiceLocalTerminalResize() { return terminal.attached && terminalScreen.ServiceResize(); }

void ServiceLocalTerminalResizeHook() { ServiceLocalTerminalResize(); }

TerminalSize LocalTerminalSize() {
  if (!terminal.attached) return {};
  return {terminalScreen.TerminalRows(), terminalScreen.TerminalCols()};
}

namespace {
bool terminalSuspended = false;  // SuspendLocalTerminal detached it
}

void SuspendLocalTerminal() {
  if (!terminal.attached) return;
  DetachLocalTerminal();
  terminalSuspended = true;
}

void ResumeLocalTerminal() {
  if (!terminalSuspended) return;
  terminalSuspended = false;
  AttachLocalTerminal(terminal.inFd, terminal.outFd);  // the screen starts with no frame
}

void InstallScreenCapture() {
  capture.path = GetEnv("DOLK_SCREEN_FILE").value_or("");
  struct sigaction sa{};
  sa.sa_handler = CaptureSignal;
  sa.sa_flags = SA_RESTART;  // file reads and writes go on; poll still wakes
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, nullptr);
  if (!capture.atexitRegistered) {
    std::atexit(CaptureAtExit);
    capture.atexitRegistered = true;
  }
}

void SetCellSource(const std::uint8_t* (*source)()) { capture.source = source; }

void ServiceCaptureRequest() {
  if (captureRequested && capture.source) ServiceScreenCapture(capture.source());
}

void ServiceScreenCapture(const std::uint8_t* cells) {
  if (!captureRequested) return;
  captureRequested = 0;
  WriteScreenCapture(cells);
}

void WriteScreenCapture(const std::uint8_t* cells) {
  if (capture.path.empty() || cells == nullptr) return;
  // A regular file only, as every file the door opens: the open never waits
  // (a FIFO would wait for a reader), and nothing else is truncated or
  // written.
  int fd = ::open(capture.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return;  // a capture that cannot be written is skipped
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) == 0 &&
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    WriteAll(fd, reinterpret_cast<const char*>(cells), kCellBytes);
  ::close(fd);
}

}  // namespace host
