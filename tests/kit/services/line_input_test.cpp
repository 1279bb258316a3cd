// Line input: key sequences against the text, the code and both screens.
#include "kit/services/line_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "kit/core/session_state.h"
#include "kit/session/status_bar.h"
#include "kit/core/console.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "kit/session/kit_reset.h"
#include "tests/support/fake_link.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_assert.h"

#ifdef DOLK_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

using namespace std::string_literals;

// Feeds key sequences to InputLine and compares the edited text, the returned code, the cursor,
// the bells and the screen. Fresh puts the session back to its start, and Run places the cursor,
// queues the keys, calls InputLine and flushes the output to a fake link. The local screen is read
// from the console's cells. Where libvterm is available, the bytes sent over the link are also
// played into a terminal, so both screens must show the same field.
constexpr int kFieldX = 10, kFieldY = 5;  // where every field starts

// Extended keys as the local keyboard gives them.
const std::string kLeft = "\0\x4b"s, kRight = "\0\x4d"s, kHome = "\0\x47"s, kEnd = "\0\x4f"s,
                  kUp = "\0\x48"s, kDown = "\0\x50"s, kShiftTab = "\0\x0f"s, kIns = "\0\x52"s,
                  kDel = "\0\x53"s, kCtrlLeft = "\0\x73"s, kCtrlRight = "\0\x74"s,
                  kPgUp = "\0\x49"s;
constexpr char kBs = 8, kCtrlV = 22, kCtrlY = 25;

// Both ends are included, so Range(1, 6) holds six codes. The int counter can step past 255 and
// end the loop, which an 8-bit one could not.
std::bitset<256> Range(int from, int to) {
  std::bitset<256> s;
  for (int i = from; i <= to; ++i) s.set(static_cast<std::size_t>(i));
  return s;
}

// The sets a call is made with.
enum class Sets {
  kSearch,  // the search prompt's: Allowed 32-255 (the backquote too), Terminators {13}
  kCodes,   // Allowed 32-255, Terminators {1-6, 13}: the leave codes end input
};

#ifdef DOLK_HAVE_VTERM
// The caller's screen: what the bytes sent over the link show on a terminal.
struct CallerScreen {
  // The screen is obtained from this terminal and belongs to it, so freeing the terminal is
  // enough.
  VTerm* vt = vterm_new(kScreenRows, kScreenCols);
  VTermScreen* screen = nullptr;
  explicit CallerScreen(const std::string& bytes) {
    // With UTF-8 off, a byte above 127 is taken as one character and not as part of a sequence.
    vterm_set_utf8(vt, 0);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
  }
  ~CallerScreen() { vterm_free(vt); }
  std::string Row(int y, int from, int to) {
    std::string s;
    for (int x = from; x <= to; ++x) {
      VTermScreenCell cell;
      // libvterm counts rows and columns from 0 and takes the row first; y and x here count from 1
      // like the console's.
      vterm_screen_get_cell(screen, VTermPos{y - 1, x - 1}, &cell);
      // An empty cell has 0 as its first character and is read as a blank, as on the local screen.
      s += cell.chars[0] ? static_cast<char>(cell.chars[0]) : ' ';
    }
    return s;
  }
  // The position is libvterm's own, counted from 0.
  VTermPos Cursor() {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p;
  }
};
#endif

class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    InstallDoorDevice();
  }
  void TearDown() override { RestoreLocalOutput(); }

  // Every piece of state a call touches, as at the start of a session.
  void Fresh() {
    // The reset comes before the settings below, which build the session on top of it. The table
    // test calls this again for each case, while the door device is installed once in SetUp.
    ResetKit();
    Session.KitActive = true;
    SetPort(0);
    Terminal.AnsiMode = true;
    // Bytes left from the case before would be counted as bells and drawn on the caller's screen,
    // and keys left over would be typed into the next field.
    link.sent.clear();
    keyboard.keys.clear();
  }

  std::uint8_t Run(String& text, int maxLen, const std::string& keys, Sets sets) {
    std::bitset<256> allowed = Range(32, 255), terminators;
    terminators.set(13);
    // Codes 1 to 6 end input just for the cases that ask for them; with the search sets the same
    // keys let editing go on.
    if (sets == Sets::kCodes) terminators |= Range(1, 6);
    // The field starts at the cursor, so it has to be placed before the call.
    DoorGotoXY(kFieldX, kFieldY);
    // The whole sequence is queued before InputLine starts, so it must contain something that ends
    // the input.
    keyboard.Type(keys);
    const std::uint8_t code =
        InputLine(text, static_cast<std::uint8_t>(maxLen), allowed, terminators, '.');
    // Output may still be waiting in the link's buffer; without the flush, link.sent could lack
    // the last part of the field.
    FlushLinkOutput();
    return code;
  }

  fakes::FakeClock clock;
  fakes::FakeKeyboard keyboard;
  fakes::FakeLink link;
  // The guards are declared after the fakes and so are destroyed before them, which takes each
  // fake out of use while it still exists.
  host::ScopedHost<host::Clock> g1{clock};
  host::ScopedHost<host::Keyboard> g2{keyboard};
  host::ScopedLink g3{link};
};

TEST_F(LineInputTest, KeySequences) {
  struct Case {
    const char* name;
    const char* initial;
    int maxLen;
    std::string keys;
    std::string text;   // Text on return
    int code;           // the code returned
    std::string field;  // the field's columns on the local screen, and the one after it
    int cursor;         // field column of the cursor on return
    int bells;
    Sets sets = Sets::kSearch;
  };
  const std::string dots40(40, '.');
  // A typed character as the first key clears the initial text, so cases that edit it begin with
  // another key, such as Home, Left or Ins. Those that move by words then type # to mark where the
  // cursor stood: in "one two  three" Ctrl-Left goes from 14 to 9, and the # put in there leaves
  // the cursor at 10. In the full field of 4, End and x ring once, two Lefts lead to column 2, and
  // y rings again, with the text unchanged.
  const Case cases[] = {
      {"initial text cut", "HELLO WORLD", 5, "\r", "HELLO", 13, "HELLO ", 5, 0},
      {"first key replaces the text", "OLD", 8, "x\r", "x", 13, "x....... ", 1, 0},
      {"first key replaces a full field", "ABCD", 4, "x\r", "x", 13, "x... ", 1, 0},
      {"Enter first keeps the text", "OLD", 8, "\r", "OLD", 13, "OLD..... ", 3, 0},
      {"first Left keeps the text", "OLD", 8, kLeft + "N\r", "OLND", 13, "OLND.... ", 3, 0},
      {"other extended key first keeps it, silently", "AB", 8, kPgUp + kHome + "x\r", "xAB",
       13, "xAB..... ", 1, 0},
      {"full field in insert mode rings, inside too", "ABCD", 4,
       kEnd + "x" + kLeft + kLeft + "y\r", "ABCD", 13, "ABCD ", 2, 2},
      {"filling the last column gives 6", "", 3, "abc", "abc", 6, "abc ", 3, 0, Sets::kCodes},
      {"after filling, more rings", "", 3, "abcd\r", "abc", 13, "abc ", 3, 1},
      {"Left inside moves, at 0 gives 4", "AB", 8, kLeft + kLeft + kLeft, "AB", 4,
       "AB...... ", 0, 0, Sets::kCodes},
      {"Right inside moves, at the end gives 5", "AB", 8, kLeft + kRight + kRight, "AB", 5,
       "AB...... ", 2, 0, Sets::kCodes},
      {"Up gives 1", "AB", 8, kUp, "AB", 1, "AB...... ", 2, 0, Sets::kCodes},
      {"Down gives 2", "AB", 8, kDown, "AB", 2, "AB...... ", 2, 0, Sets::kCodes},
      {"Shift-Tab gives 3", "AB", 8, kShiftTab, "AB", 3, "AB...... ", 2, 0, Sets::kCodes},
      {"Backspace at 0 is silent", "AB", 8, kHome + kBs + "\r", "AB", 13, "AB...... ", 0, 0},
      {"Backspace at the end", "ABC", 8, kBs + "\r"s, "AB", 13, "AB...... ", 2, 0},
      {"Backspace inside", "ABCD", 8, kLeft + kLeft + kBs + "\r", "ACD", 13, "ACD..... ", 1, 0},
      {"typed backquote rings and ends the clear rule", "OLD", 8, "`x\r", "OLDx", 13,
       "OLDx.... ", 4, 1},
      {"Esc rings with the search sets", "", 8, "\x1b\r", "", 13, "........ ", 0, 1},
      {"Ctrl-Y erases from anywhere", "HELLO", 8, kHome + kCtrlY + "z\r", "z", 13,
       "z....... ", 1, 0},
      {"Del inside", "ABCD", 8, kHome + kRight + kDel + "\r", "ACD", 13, "ACD..... ", 1, 0},
      {"Del at the end deletes nothing", "AB", 8, kDel + "\r", "AB", 13, "AB...... ", 2, 0},
      {"Del after a full field writes the fill past it", "ABCD", 4, kDel + "\r", "ABCD", 13,
       "ABCD.", 4, 0},
      {"Ctrl-Left to the last word", "one two  three", 20, kCtrlLeft + "#\r",
       "one two  #three", 13, "one two  #three..... ", 10, 0},
      {"Ctrl-Left twice", "one two  three", 20, kCtrlLeft + kCtrlLeft + "#\r",
       "one #two  three", 13, "one #two  three..... ", 5, 0},
      {"Ctrl-Left stops at 0", "one two  three", 20,
       kCtrlLeft + kCtrlLeft + kCtrlLeft + kCtrlLeft + "#\r", "#one two  three", 13,
       "#one two  three..... ", 1, 0},
      {"Ctrl-Left inside a word goes to its start", "ab cd", 8, kLeft + kCtrlLeft + "#\r",
       "ab #cd", 13, "ab #cd.. ", 4, 0},
      {"Ctrl-Left over trailing spaces", "ab  ", 8, kCtrlLeft + "#\r", "#ab  ", 13,
       "#ab  ... ", 1, 0},
      {"Ctrl-Right to the next word", "one two  three", 20, kHome + kCtrlRight + "#\r",
       "one #two  three", 13, "one #two  three..... ", 5, 0},
      {"Ctrl-Right over two spaces", "one two  three", 20,
       kHome + kCtrlRight + kCtrlRight + "#\r", "one two  #three", 13,
       "one two  #three..... ", 10, 0},
      {"Ctrl-Right stops at the end", "one two  three", 20,
       kHome + kCtrlRight + kCtrlRight + kCtrlRight + kCtrlRight + "#\r", "one two  three#",
       13, "one two  three#..... ", 15, 0},
      {"overwrite after Ins", "ABCD", 8, kHome + kIns + "xy\r", "xyCD", 13, "xyCD.... ", 2, 0},
      {"overwrite replaces in a full field, then rings", "ABCD", 4,
       kHome + kIns + "wxyzq\r", "wxyz", 13, "wxyz ", 4, 1},
      {"overwrite at the end grows the text", "AB", 8, kIns + "cd\r", "ABcd", 13,
       "ABcd.... ", 4, 0},
      {"Ctrl-V toggles like Ins", "ABCD", 8, kHome + kCtrlV + "x\r", "xBCD", 13,
       "xBCD.... ", 1, 0},
      {"Ins twice is insert again", "ABCD", 8, kHome + kIns + kIns + "x\r", "xABCD", 13,
       "xABCD... ", 1, 0},
      {"search prompt: Enter returns 13", "", 40, "Smith\r", "Smith", 13,
       "Smith" + dots40.substr(5) + " ", 5, 0},
      {"search prompt: Enter on nothing", "", 40, "\r", "", 13, dots40 + " ", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Insert mode, screen and link must not carry over from the case before.
    Fresh();
    String text = c.initial;
    const std::uint8_t code = Run(text, c.maxLen, c.keys, c.sets);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(code, c.code);
    // The expected field includes the column after it: "HELLO " covers columns 10 to 15, and 15
    // must still be blank when the field is 5 wide.
    const int last = kFieldX + static_cast<int>(c.field.size()) - 1;
    EXPECT_EQ(screen::RowText(kFieldY, kFieldX, last), c.field);
    EXPECT_EQ(console::WhereX(), kFieldX + c.cursor);
    EXPECT_EQ(console::WhereY(), kFieldY);
    // Bells are counted in the bytes sent to the caller.
    EXPECT_EQ(std::count(link.sent.begin(), link.sent.end(), '\x07'), c.bells);
    // A key still waiting would mean that input ended earlier than the case intends.
    EXPECT_TRUE(keyboard.keys.empty());
#ifdef DOLK_HAVE_VTERM
    // The terminal starts empty and gets what was sent during this case, so the field must be
    // complete in those bytes alone.
    CallerScreen caller(link.sent);
    EXPECT_EQ(caller.Row(kFieldY, kFieldX, last), c.field);
    // One less than the local column, since libvterm counts from 0: a cursor at 5 is console
    // column 15 and terminal column 14.
    EXPECT_EQ(caller.Cursor().col, kFieldX - 1 + c.cursor);
    EXPECT_EQ(caller.Cursor().row, kFieldY - 1);
#endif
  }
}

// Editing keys end input only when they are terminators, after acting.
TEST_F(LineInputTest, EditingKeysAsTerminatorsActFirst) {
  std::bitset<256> terminators;
  terminators.set(8);
  // Home reports code 0. The sets used by the table leave 0 out, which is why editing goes on
  // after Home there.
  terminators.set(0);
  String text = "ABC";
  DoorGotoXY(kFieldX, kFieldY);
  keyboard.Type("\b");
  // The code is Backspace's own, and the shorter text shows that the deletion came before the
  // return.
  EXPECT_EQ(InputLine(text, 8, Range(32, 255), terminators, '_'), 8);
  EXPECT_EQ(text, "AB");
  // The first call left the cursor after "AB", and a second call from there would start its field
  // two columns too far right.
  DoorGotoXY(kFieldX, kFieldY);
  keyboard.Type(kHome);
  EXPECT_EQ(InputLine(text, 8, Range(32, 255), terminators, '_'), 0);
  EXPECT_EQ(console::WhereX(), kFieldX);
  // Nine columns are read: the eight of the field, filled with the character passed in, and the
  // untouched one after it.
  EXPECT_EQ(screen::RowText(kFieldY, kFieldX, kFieldX + 8), "AB______ ");
}

}  // namespace
