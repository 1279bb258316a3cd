// Long output goes through the text device, the local ANSI screen and plain
// escape sequences in runs; written one byte at a time the same text takes
// the byte-by-byte way. Both must leave the caller the same bytes and both
// screens the same cells, cursor, colours and interpreter state.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kit/session/status_bar.h"
#include "tests/kit/term/output_fixture.h"

namespace {

using namespace std::string_literals;
using testing_output::Caller;

// What one way of writing left behind.
struct Outcome {
  std::string sent;
  std::vector<std::uint8_t> cells;
  int x = 0, y = 0;
  std::uint8_t attr = 0, remoteAttr = 0;
  std::vector<std::uint8_t> params;
  int paramIndex = 0;
  bool inEscape = false;
  int callerCursor = 0;  // what the kit knows of the caller's cursor
  bool sgrBold = false, sgrBright = false;
};

class OutputRunsTest : public testing_output::OutputTest {
 protected:
  Outcome WriteAndLook(const std::string& text, bool byteByByte, Caller caller, bool window) {
    Restart(caller);
    if (window) ShowStatusBar(1);  // rows 1-23: writing past row 23 scrolls the window
    Sent();
    if (byteByByte) {
      for (char c : text) Write(std::string_view(&c, 1));
    } else {
      Write(text);
    }
    Outcome o;
    o.sent = Sent();
    o.cells.assign(console::Cells(), console::Cells() + kScreenBytes);
    o.x = console::WhereX();
    o.y = console::WhereY();
    o.attr = console::TextAttr();
    o.remoteAttr = Terminal.RemoteAttr;
    o.params.assign(LocalAnsi.EscParams.begin(), LocalAnsi.EscParams.end());
    o.paramIndex = LocalAnsi.EscParamIndex;
    o.inEscape = LocalAnsi.AnsiInEscape;
    o.callerCursor = static_cast<int>(Terminal.callerCursor);
    o.sgrBold = LocalAnsi.sgrBold;
    o.sgrBright = LocalAnsi.sgrBrightColour;
    TearDown();
    return o;
  }
};

// ANSI art as the display files hold it: colours every few characters, a
// cursor move now and then, line ends.
std::string Art(unsigned seed, std::size_t size) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    s += "\x1b[" + std::to_string(rng() % 2) + ";" + std::to_string(30 + rng() % 8) + ";" +
         std::to_string(40 + rng() % 8) + "m";
    for (int i = static_cast<int>(rng() % 30); i > 0; --i) s += static_cast<char>(0xB0 + rng() % 4);
    if (rng() % 6 == 0) s += "\x1b[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(1 + rng() % 80) + "H";
    if (rng() % 9 == 0) s += "\r\n";
  }
  return s;
}

TEST_F(OutputRunsTest, RunsAndSingleBytesLeaveTheSame) {
  struct Case {
    const char* name;
    std::string text;
    Caller caller = Caller::kAnsi;
    bool window = false;
  } cases[] = {
      {"art", Art(1, 20000)},
      {"art in the window above the status bar", Art(2, 20000), Caller::kAnsi, true},
      {"art to an AVATAR caller", Art(3, 8000), Caller::kAvatar},
      {"lines that wrap and scroll", std::string(3000, 'x') + "\r\n" + std::string(200, '\xdb')},
      {"a line that ends in the last column", "\x1b[5;75H" + std::string(6, 'v') + "\x1b[1mw" + std::string(86, 'u')},
      {"text that stops in the last column", "\x1b[5;75H" + std::string(6, 'v')},
      {"text that stops in the last column, then a line end", "\x1b[5;75H" + std::string(86, 'v') + "\r\n"},
      {"a parameter past 255 ends the sequence", "a\x1b[256mb\x1b[1;300Hc"},
      {"four digits", "\x1b[0007mx\x1b[00031my"},
      {"a [ inside a sequence starts it again", "\x1b[1[33mz"},
      {"ESC H takes the parameters left by the last sequence", "\x1b[10;20H\x1b[5mq\x1b" "Hr"},
      {"a sequence that is not plain", "\x1b[?25l\x1b[2Jx\x1b[sy\x1b[uz\x1b[3Kw"},
      {"a sequence cut off at the end", "abc\x1b[1;3"},
      {"many parameters", "\x1b[" + std::string(150, ';') + "31mz"},
      {"colour codes and macro bytes between the art", "\x1b[1;31mA`F14:B``C\x06" "D\x1b[0mE`b1:F"},
      {"AVATAR commands between", "\x1b[31mx\x16\x01\x1ey\x0cz\x19\xb0\x05w", Caller::kAvatar},
      {"insert mode from AVATAR", "abcdef\x16\x08\x01\x02\x16\x09XYZ\x1b[1mQ", Caller::kAvatar},
      {"AVATAR's bytes as glyphs to an ANSI caller", "\x1b[31mx\x16y\x0cz\x19w"},
      {"sequences that are not ours", "\x1b[38;5;208mA\x1b[38:2::1:2:3mB\x1b[4:3mC\x1b[>1cD\x1b[1 qE"},
      {"controls", "a\x07" "b\x08" "c\rd\ne\x1b[Af\x1b[2Dg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome runs = WriteAndLook(c.text, false, c.caller, c.window);
    const Outcome bytes = WriteAndLook(c.text, true, c.caller, c.window);
    EXPECT_EQ(runs.sent, bytes.sent);
    EXPECT_EQ(runs.cells, bytes.cells);
    EXPECT_EQ(runs.x, bytes.x);
    EXPECT_EQ(runs.y, bytes.y);
    EXPECT_EQ(runs.attr, bytes.attr);
    EXPECT_EQ(runs.remoteAttr, bytes.remoteAttr);
    EXPECT_EQ(runs.params, bytes.params);
    EXPECT_EQ(runs.paramIndex, bytes.paramIndex);
    EXPECT_EQ(runs.inEscape, bytes.inEscape);
    EXPECT_EQ(runs.callerCursor, bytes.callerCursor);
    EXPECT_EQ(runs.sgrBold, bytes.sgrBold);
    EXPECT_EQ(runs.sgrBright, bytes.sgrBright);
  }
  SetUp();
}

}  // namespace
