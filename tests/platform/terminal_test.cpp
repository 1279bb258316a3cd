// The local terminal against a real pseudo-terminal: drawing, key decoding,
// mode restoration, and the screen capture.
#include "platform/local_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#ifdef DOLK_HAVE_VTERM
#include <vterm.h>
#endif

#include "platform/host.h"
#include "tests/support/key_sequence_cases.h"
#include "util/cp437.h"

namespace {

using Cells = std::array<std::uint8_t, host::kCellBytes>;

// A frame is two bytes a cell, character first and attribute second, so the loop steps by two.
// Attribute 7 is light grey on black.
Cells BlankCells() {
  Cells c{};
  for (std::size_t i = 0; i < c.size(); i += 2) c[i] = ' ', c[i + 1] = 7;
  return c;
}

// Writes text at a zero-based column and row, whereas Present takes the cursor counted from 1.
// Column 5 of row 2 is cell 165, so its bytes are 330 and 331. Nothing is clipped: text past
// column 79 runs on into the next row, and the caller must keep it within the 2000 cells.
void Put(Cells& c, int col, int row, std::string_view text, std::uint8_t attr) {
  for (char ch : text) {
    std::size_t i = static_cast<std::size_t>(row * 80 + col++) * 2;
    c[i] = static_cast<std::uint8_t>(ch);
    c[i + 1] = attr;
  }
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    // Non-blocking, so a read on the master with nothing left to fetch returns instead of hanging
    // the test.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Taken before any test attaches, so this is the mode that detaching has to bring back.
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
  }
  // Detaches while the slave is still open, since the mode is put back through it. This also runs
  // after tests that have detached by themselves or were refused, so detaching twice must do no
  // harm.
  void TearDown() override {
    host::DetachLocalTerminal();
    close(master_);
    close(slave_);
  }

  // Everything the terminal wrote, once it has been quiet for a while.
  std::string ReadMaster(int quietMs = 100) {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    // The quiet time starts afresh with each chunk, so a call lasts at least quietMs and longer
    // while output keeps coming.
    while (poll(&p, 1, quietMs) > 0) {
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

  // What the terminal wrote up to now: a BEL written behind it marks the end.
  std::string Drawn() {
    // The pty keeps bytes in order, so once the BEL arrives everything drawn before it has arrived
    // too. That spares the fixed quiet wait of ReadMaster and lets a test check that nothing at
    // all was drawn.
    EXPECT_EQ(write(slave_, "\a", 1), 1);
    std::string out;
    pollfd p{master_, POLLIN, 0};
    // The test looks at the last byte received so far, so the drawing itself must not send a BEL.
    // The two seconds are a limit for a terminal that has gone silent.
    while ((out.empty() || out.back() != '\a') && poll(&p, 1, 2000) > 0) {
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(!out.empty() && out.back() == '\a');
    if (!out.empty()) out.pop_back();
    return out;
  }

  // Bytes written to the master reach the slave as if typed. The ASSERT leaves just this helper,
  // so the calling test runs on after a failure.
  void Type(std::string_view s) { ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

  // Keys up to the sentinel '.', waiting as a door does.
  std::string KeysUntilDot() {
    std::string got;
    for (int i = 0; i < 100; ++i) {
      while (host::CurrentKeyboard().KeyWaiting()) {
        char k = static_cast<char>(host::CurrentKeyboard().ReadKey());
        // An extended key takes two reads, a zero and then its scan code, and both are kept. The
        // sentinel check sees scan codes as well: 2E hex, which is Alt-C, equals '.' and would end
        // the loop early, so that key cannot be tested through here.
        if (k == '.') return got;
        got += k;
      }
      host::LinuxClock().WaitForInput(20);
    }
    ADD_FAILURE() << "no sentinel";
    return got;
  }

  int master_ = -1, slave_ = -1;
  termios original_{};
};

TEST_F(TerminalTest, RefusesWhatIsNotATerminal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // A pipe has no terminal mode to save or change, so attaching must fail and leave neither a
  // terminal nor a screen behind.
  EXPECT_FALSE(host::AttachLocalTerminal(p[0], p[1]));
  EXPECT_FALSE(host::LocalTerminalAttached());
  EXPECT_FALSE(host::CurrentScreen().Attached());
  close(p[0]);
  close(p[1]);
}

TEST_F(TerminalTest, RawModeUntilDetachPutsTheModeBack) {
  ASSERT_TRUE(host::AttachLocalTerminal(slave_, slave_));
  EXPECT_TRUE(host::LocalTerminalAttached());
  EXPECT_TRUE(host::CurrentScreen().Attached());
  EXPECT_FALSE(host::AttachLocalTerminal(slave_, slave_));  // once only
  termios raw{};
  tcgetattr(slave_, &raw);
  // With these off, keys arrive without waiting for Enter, are not echoed, and Ctrl-C is a byte
  // instead of a signal.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // Without ICRNL the Enter key stays a carriage return, and without IXON Ctrl-S and Ctrl-Q arrive
  // as keys.
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  Cells c = BlankCells();
  // Something must be drawn for the check at the end: detaching shows the cursor again after
  // drawing, but writes nothing if no frame was presented.
  host::CurrentScreen().Present(c.data(), 1, 1);

  host::DetachLocalTerminal();
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, original_.c_lflag);
  EXPECT_EQ(after.c_iflag, original_.c_iflag);
  EXPECT_EQ(after.c_oflag, original_.c_oflag);
  EXPECT_EQ(after.c_cflag, original_.c_cflag);
  EXPECT_EQ(after.c_cc[VMIN], original_.c_cc[VMIN]);
  EXPECT_FALSE(host::LocalTerminalAttached());
  EXPECT_FALSE(host::CurrentScreen().Attached());
  EXPECT_NE(ReadMaster().find("\x1b[?25h"), std::string::npos);
}

TEST_F(TerminalTest, CrashSignalPutsTheModeBackAndStillKills) {
  // The block runs in a child process that shares this pty, so the parent can look at the mode
  // after the child has died. KilledBySignal demands a death by SIGABRT itself: a handler that
  // restored the mode and then exited normally would fail here.
  EXPECT_EXIT(
      {
        host::AttachLocalTerminal(slave_, slave_);
        Cells c = BlankCells();
        host::CurrentScreen().Present(c.data(), 1, 1);
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, original_.c_lflag);
  EXPECT_EQ(after.c_iflag, original_.c_iflag);
  EXPECT_NE(ReadMaster().find("\x1b[?25h"), std::string::npos);
}

// A terminal given back before anything was drawn on it (it turned out to
// be the caller's) gets its mode back and not a byte written to it.
TEST_F(TerminalTest, DetachBeforeAnyDrawingWritesNothing) {
  ASSERT_TRUE(host::AttachLocalTerminal(slave_, slave_));
  host::DetachLocalTerminal();
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, original_.c_lflag);
  EXPECT_EQ(ReadMaster(), "");
}

TEST_F(TerminalTest, DrawsColoursAndGlyphsThenOnlyWhatChanged) {
  ASSERT_TRUE(host::AttachLocalTerminal(slave_, slave_));
  Cells c = BlankCells();
  Put(c, 0, 0, "Hi", 0x1E);      // yellow on blue
  Put(c, 5, 2, "\xB3", 0x8C);    // blinking light red box line
  Put(c, 79, 24, "\x01", 0x70);  // black on grey, bottom right
  host::CurrentScreen().Present(c.data(), 3, 4);
  std::string first = Drawn();
  EXPECT_NE(first.find("\x1b[0;93;44mHi"), std::string::npos);
  EXPECT_NE(first.find("\x1b[0;91;40;5m\xE2\x94\x82"), std::string::npos);
  EXPECT_NE(first.find("\x1b[0;30;47m\xE2\x98\xBA"), std::string::npos);
  EXPECT_TRUE(first.ends_with("\x1b[4;3H\x1b[?25h"));  // cursor at the console cursor

  host::CurrentScreen().Present(c.data(), 3, 4);
  EXPECT_EQ(Drawn(), "");  // nothing changed, nothing written

  host::CurrentScreen().Present(c.data(), 5, 10);
  EXPECT_EQ(Drawn(), "\x1b[10;5H");

  Put(c, 40, 12, "\xDB", 0x1E);
  host::CurrentScreen().Present(c.data(), 5, 10);
  std::string diff = Drawn();
  EXPECT_EQ(diff, "\x1b[?25l\x1b[13;41H\x1b[0;93;44m\xE2\x96\x88\x1b[10;5H\x1b[?25h");
}

#ifdef DOLK_HAVE_VTERM
// Frames of random changes drawn one after the other: an independent
// emulator fed what the terminal wrote shows every cell and the cursor.
TEST_F(TerminalTest, EmulatorFedTheDiffsShowsEveryFrame) {
  ASSERT_TRUE(host::AttachLocalTerminal(slave_, slave_));
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  static constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

  std::mt19937 rng(1234);
  Cells c = BlankCells();
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE(frame);
    int changes = frame == 0 ? 0 : static_cast<int>(rng() % 300);
    for (int k = 0; k < changes; ++k) {
      std::size_t cell = rng() % 2000, run = 1 + rng() % 90;  // runs wrap rows
      std::uint8_t ch = static_cast<std::uint8_t>(rng()), attr = static_cast<std::uint8_t>(rng());
      for (std::size_t i = cell; i < cell + run && i < 2000; ++i) c[i * 2] = ch, c[i * 2 + 1] = attr;
    }
    int cx = 1 + static_cast<int>(rng() % 80), cy = 1 + static_cast<int>(rng() % 25);
    host::CurrentScreen().Present(c.data(), cx, cy);
    std::string out = Drawn();
    vterm_input_write(vt, out.data(), out.size());

    int bad = 0;
    for (int row = 0; row < 25 && bad < 3; ++row)
      for (int col = 0; col < 80 && bad < 3; ++col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(vs, VTermPos{row, col}, &cell);
        std::uint8_t ch = c[(row * 80 + col) * 2], attr = c[(row * 80 + col) * 2 + 1];
        int fg = kAnsiOfPc[attr & 7] + ((attr & 8) ? 8 : 0), bg = kAnsiOfPc[(attr >> 4) & 7];
        bool ok = cell.chars[0] == static_cast<std::uint32_t>(Cp437ToUnicode(ch)) &&
                  VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == fg &&
                  VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == bg &&
                  cell.attrs.blink == ((attr & 0x80) ? 1u : 0u);
        if (!ok) {
          ++bad;
          ADD_FAILURE() << "cell " << col + 1 << "," << row + 1 << " byte " << int(ch) << " attr "
                        << int(attr) << " shows U+" << std::hex << cell.chars[0];
        }
      }
    VTermPos cur{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cur);
    EXPECT_EQ(cur.row, cy - 1);
    EXPECT_EQ(cur.col, cx - 1);
    if (bad) break;
  }
  vterm_free(vt);
}
#endif

#ifdef DOLK_HAVE_VTERM
// A terminal of another size than 80x25, and one resized while attached:
// an independent emulator of that size shows every row that fits in its
// place (none scrolled, none written over another), the columns past the
// width left out, the notice of the size needed on the last row of a small
// terminal, and nothing outside the 80x25 screen of a large one.
TEST_F(TerminalTest, EverySizeShowsTheRowsThatFitAndNoRowRunsIntoAnother) {
  Cells c = BlankCells();
  for (int row = 0; row < 25; ++row) {
    std::string label = "row " + std::to_string(row + 1);
    Put(c, 0, row, label, 0x1F);
    Put(c, 79, row, "|", 0x1F);  // the last column: a wrap would show on the next row
  }
  struct Size { int rows, cols; };
  const Size sizes[] = {{24, 80}, {30, 100}, {25, 60}, {25, 80}, {10, 40}};
  // The same terminal, resized before each case but the first.
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  ASSERT_TRUE(host::AttachLocalTerminal(slave_, slave_));
  for (std::size_t k = 0; k < std::size(sizes); ++k) {
    const Size sz = sizes[k];
    SCOPED_TRACE(std::to_string(sz.cols) + "x" + std::to_string(sz.rows));
    if (k == 0) {
      host::CurrentScreen().Present(c.data(), 5, 25);
    } else {
      ws.ws_row = static_cast<unsigned short>(sz.rows);
      ws.ws_col = static_cast<unsigned short>(sz.cols);
      ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
      raise(SIGWINCH);
      ASSERT_TRUE(host::ServiceLocalTerminalResize());  // draws the last frame again, whole
      EXPECT_FALSE(host::ServiceLocalTerminalResize());
    }
    EXPECT_EQ(host::LocalTerminalSize().rows, sz.rows);
    EXPECT_EQ(host::LocalTerminalSize().cols, sz.cols);
    std::string out = Drawn();
    VTerm* vt = vterm_new(sz.rows, sz.cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_reset(vs, 1);
    vterm_input_write(vt, out.data(), out.size());
    auto row = [&](int r) {
      std::string text;
      for (int col = 0; col < sz.cols; ++col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(vs, VTermPos{r, col}, &cell);
        text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
      }
      return text;
    };
    const bool small = sz.rows < 25 || sz.cols < 80;
    const int shown = small ? std::min(25, sz.rows - 1) : 25;
    for (int r = 0; r < sz.rows; ++r) {
      std::string expected(static_cast<std::size_t>(sz.cols), ' ');
      if (r < shown) {
        std::string label = "row " + std::to_string(r + 1);
        expected.replace(0, label.size(), label);
        if (sz.cols >= 80) expected[79] = '|';
      } else if (small && r == shown) {
        std::string notice = " This screen needs 80x25; the terminal is " + std::to_string(sz.cols) + "x" +
                             std::to_string(sz.rows) + ". ";
        notice.resize(std::min<std::size_t>(notice.size(), static_cast<std::size_t>(sz.cols)));
        expected.replace(0, notice.size(), notice);
      }
      EXPECT_EQ(row(r), expected) << "row " << r + 1;
    }
    // The cursor stays inside what is shown.
    VTermPos cur{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cur);
    EXPECT_EQ(cur.row, std::min(25, shown) - 1);
    EXPECT_EQ(cur.col, 4);
    vterm_free(vt);
  }
}

// At the end the notice of a small terminal goes: the shell's prompt comes
// on the notice's row, which says nothing once the door is gone.
TEST_F(TerminalTest, TheSizeNoticeIsErasedAtTheEnd) {
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  ASSERT_TRUE(host::AttachLocalTerminal(slave_, slave_));
  Cells c = BlankCells();
  Put(c, 0, 1, "second", 0x07);
  host::CurrentScreen().Present(c.data(), 1, 1);
  host::DetachLocalTerminal();
  std::string out = Drawn();
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  vterm_input_write(vt, out.data(), out.size());
  std::string shown;
  for (int row = 0; row < 24; ++row)
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(vs, VTermPos{row, col}, &cell);
      shown += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
    }
  EXPECT_NE(shown.find("second"), std::string::npos);
  EXPECT_EQ(shown.find("needs 80x25"), std::string::npos) << shown;
  vterm_free(vt);
}
#endif

TEST_F(TerminalTest, DecodesTerminalKeysIntoPcKeys) {
  ASSERT_TRUE(host::AttachLocalTerminal(slave_, slave_));
  struct Case { const char* name; std::string sent; std::string keys; };
  // Built by count, because a string made from the literal "\0" would be empty. An extended key
  // reads as this zero and then its scan code, so cursor up is 0 and 48 hex.
  const std::string x = std::string(1, '\0');  // extended-key prefix
  const Case cases[] = {
      {"plain text", "Az \r", "Az \r"},
      {"DEL as Backspace", "\x7f\b", "\b\b"},
      {"NUL as Ctrl-@", std::string(1, '\0'), x + "\x03"},
      {"UTF-8 letter", "\xC3\xBC", "\x81"},
      {"cursor keys", "\x1b[A\x1b[B\x1b[D\x1b[C", x + "\x48" + x + "\x50" + x + "\x4B" + x + "\x4D"},
      {"application cursor keys", "\x1bOA\x1bOB\x1bOD\x1bOC", x + "\x48" + x + "\x50" + x + "\x4B" + x + "\x4D"},
      {"Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", x + "\x47" + x + "\x4F" + x + "\x47" + x + "\x4F"},
      {"editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
       x + "\x47" + x + "\x52" + x + "\x53" + x + "\x4F" + x + "\x49" + x + "\x51"},
      {"F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", x + "\x3B" + x + "\x3C" + x + "\x3D" + x + "\x3E" + x + "\x3F"},
      {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", x + "\x40" + x + "\x41" + x + "\x42" + x + "\x43" + x + "\x44"},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", x + "\x3B" + x + "\x3C" + x + "\x3D" + x + "\x3E"},
      {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       x + "\x3B" + x + "\x3C" + x + "\x3D" + x + "\x3E" + x + "\x3F"},
      {"Ctrl-Left Ctrl-Right", "\x1b[1;5D\x1b[1;5C", x + "\x73" + x + "\x74"},
      {"Shift-Tab", "\x1b[Z", x + "\x0F"},
      {"Alt letters", "\x1bx\x1bX\x1bq\x1bm", x + "\x2D" + x + "\x2D" + x + "\x10" + x + "\x32"},
      {"unknown keys dropped whole", "\x1b[25~\x1b[1;2Ya\x1bOxb", "ab"},
      {"ESC ESC", "\x1b\x1b[A", "\x1b" + x + "\x48"},
      {"ESC then a digit", "\x1b" "1", "\x1b" "1"},
      {"sequence broken by a control byte", "\x1b[1\r", "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dot follows directly, so a decoder that takes one byte too many swallows the sentinel,
    // and one that stops too soon leaves stray characters before it.
    Type(c.sent + ".");
    EXPECT_EQ(KeysUntilDot(), c.keys);
  }
}

// The byte runs both decoders share: the sysop's decoder gives the same PC
// keys as the caller's.
TEST_F(TerminalTest, SysopKeysGoThroughTheOneKeyTable) {
  ASSERT_TRUE(host::AttachLocalTerminal(slave_, slave_));
  for (const key_cases::Case& c : key_cases::kShared) {
    SCOPED_TRACE(c.name);
    Type(c.sent + ".");
    EXPECT_EQ(KeysUntilDot(), c.keys);
  }
  // A gap within a sequence: the terminal sends a key in one piece, so the
  // decoder has given up long before, and the bytes stand as typed.
  for (const key_cases::GapCase& c : key_cases::kGaps) {
    SCOPED_TRACE(c.name);
    Type(c.first);
    std::string got;
    // Keys are read during the gap as well as after it, in steps of 20 ms, because the decoder may
    // give up on the sequence and hand over its bytes before the rest is typed.
    for (unsigned waited = 0; waited < c.gapMs; waited += 20) {
      usleep(20 * 1000);
      while (host::CurrentKeyboard().KeyWaiting()) got += static_cast<char>(host::CurrentKeyboard().ReadKey());
    }
    Type(c.later + ".");
    EXPECT_EQ(got + KeysUntilDot(), c.sysopKeys);
  }
}

TEST_F(TerminalTest, IncompleteSequencesWaitForTheRestOrTimeOut) {
  ASSERT_TRUE(host::AttachLocalTerminal(slave_, slave_));
  host::Keyboard& kb = host::CurrentKeyboard();
  struct Case { const char* name; std::string first, later, keys; };
  const std::string x = std::string(1, '\0');
  // The dot is part of the later text here. Cases without later text send no sentinel, since a
  // further byte would join the unfinished sequence and the timeout would not be tested.
  const Case cases[] = {
      {"split cursor key", "\x1b[", "A.", x + "\x48"},
      {"split after ESC", "\x1b", "[5~.", x + "\x49"},
      {"lone ESC", "\x1b", "", "\x1b"},
      {"ESC [ alone", "\x1b[", "", "\x1b["},
      {"ESC O alone is Alt-O", "\x1bO", "", x + "\x18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type(c.first);
    ReadMaster(20);  // let the bytes cross the pty
    // An unfinished sequence must not count as a waiting key, or a door would read a bare ESC from
    // half a cursor key.
    EXPECT_FALSE(kb.KeyWaiting());
    if (!c.later.empty()) {
      Type(c.later);
      EXPECT_EQ(KeysUntilDot(), c.keys);
      continue;
    }
    // Nothing more is sent: after the ESC timeout the bytes stand as typed.
    std::string got;
    // Stops as soon as enough bytes have come and gives up after about two seconds, so the length
    // of the timeout is not fixed here.
    for (int i = 0; i < 100 && got.size() < c.keys.size(); ++i) {
      usleep(20 * 1000);
      while (kb.KeyWaiting()) got += static_cast<char>(kb.ReadKey());
    }
    EXPECT_EQ(got, c.keys);
  }
}

// A file that cannot be opened gives an empty string, so a missing capture fails the comparison.
std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// At namespace scope because the cell source is a plain function without arguments and has nowhere
// else to find its cells.
Cells captureCells;
const std::uint8_t* CaptureCells() { return captureCells.data(); }

TEST(ScreenCapture, WrittenOnSignalFromTheWaitAndOnRequest) {
  // The process id keeps test runs going on at the same time from writing to one file.
  std::string path = ::testing::TempDir() + "dolk_screen_" + std::to_string(getpid()) + ".bin";
  unlink(path.c_str());
  setenv("DOLK_SCREEN_FILE", path.c_str(), 1);
  // Has to come before the first raise: SIGUSR1 ends a process that has no handler for it.
  host::InstallScreenCapture();
  Cells c = BlankCells();
  Put(c, 10, 3, "Capture \xB3\x01", 0x4F);
  auto asText = [](const Cells& cells) { return std::string(cells.begin(), cells.end()); };

  host::ServiceScreenCapture(c.data());
  EXPECT_EQ(access(path.c_str(), F_OK), -1) << "no signal, no capture";
  raise(SIGUSR1);
  host::ServiceScreenCapture(c.data());
  EXPECT_EQ(FileText(path), asText(c));

  // From the wait hook, through the cell source.
  captureCells = c;
  // Each step changes the cells first, so the file left by the step before cannot pass for a new
  // capture.
  Put(captureCells, 0, 24, "bottom row", 0x9E);
  host::SetCellSource(CaptureCells);
  raise(SIGUSR1);
  host::ServiceCaptureRequest();
  EXPECT_EQ(FileText(path), asText(captureCells));

  Put(c, 0, 0, "exit", 0x07);
  // Writes at once, with no signal raised beforehand.
  host::WriteScreenCapture(c.data());
  EXPECT_EQ(FileText(path), asText(c));

  // Takes the test's cell source out again, so that later tests in this process do not capture its
  // cells.
  host::SetCellSource(nullptr);
  unsetenv("DOLK_SCREEN_FILE");
  host::InstallScreenCapture();
  unlink(path.c_str());
}

}  // namespace
