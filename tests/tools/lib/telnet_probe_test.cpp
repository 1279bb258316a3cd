// What a telnet client tells of itself: its terminal type and window size
// read from its answers, the replies tryout sends, and which terminal types
// get UTF-8 on the wire.
#include "tools/lib/telnet_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives TelnetProbe with the bytes a client would send and checks its replies, whether it is
// done, and the terminal type and window size it read. The cases are built with Bytes, which turns
// a list of numbers into a byte string. Each case goes through a fresh probe twice, whole and
// split into single bytes, so the probe has to carry its state from one Feed to the next. A
// separate table checks which terminal type names ask for UTF-8.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

constexpr int kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr int kTtype = 24, kNaws = 31;

TEST(TelnetProbeTest, AsksForTheTerminalTypeAndTheWindowSize) {
  EXPECT_EQ(TelnetProbe::Requests(), Bytes({kIac, kDo, kTtype, kIac, kDo, kNaws}));
}

TEST(TelnetProbeTest, ReadsTheAnswersOfClients) {
  // SEND (1) asks for the type, IS (0) leads the client's answer. The probe sends the question
  // once a client agrees with WILL, and not after WONT.
  const std::string send = Bytes({kIac, kSb, kTtype, 1, kIac, kSe});
  const std::string ttypeIs = Bytes({kIac, kSb, kTtype, 0});
  const std::string end = Bytes({kIac, kSe});
  struct Case {
    const char* name;
    std::string sent;   // what the client sends, in one piece
    std::string reply;  // what the probe answers
    // True once both options are settled, each by a refusal or by its data. WILL alone leaves it
    // false, since the type and size are still to come.
    bool done;
    std::string type;
    // Both stay 0 when no size arrived. Each travels as two bytes, high byte first, and a data
    // byte of 255 is doubled: 0, IAC, IAC is 0 * 256 + 255 = 255.
    int cols, rows;
  } cases[] = {
      {"both told", Bytes({kIac, kWill, kTtype, kIac, kWill, kNaws, kIac, kSb, kNaws, 0, 100, 0, 30, kIac, kSe}) +
                        ttypeIs + "XTERM-256COLOR" + end,
       send, true, "XTERM-256COLOR", 100, 30},
      {"both refused", Bytes({kIac, kWont, kTtype, kIac, kWont, kNaws}), "", true, "", 0, 0},
      {"only agreed so far", Bytes({kIac, kWill, kTtype, kIac, kWill, kNaws}), send, false, "", 0, 0},
      {"a size with IAC doubled (255 columns)",
       Bytes({kIac, kWont, kTtype, kIac, kWill, kNaws, kIac, kSb, kNaws, 0, kIac, kIac, 0, 24, kIac, kSe}), "", true,
       "", 255, 24},
      {"control bytes left out of the type", Bytes({kIac, kWill, kTtype, kIac, kWont, kNaws}) + ttypeIs + "AN\x1bSI\x07" + end,
       send, true, "ANSI", 0, 0},
      {"other offers refused, the door's own left to it",
       Bytes({kIac, kWill, 39, kIac, kDo, 5, kIac, kDo, 3, kIac, kWill, 0, kIac, kWont, kTtype, kIac, kWont, kNaws}),
       Bytes({kIac, kDont, 39, kIac, kWont, 5}), true, "", 0, 0},
      {"typed data dropped", std::string("hello") + Bytes({kIac, kWont, kTtype, kIac, kWont, kNaws}), "", true, "", 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole, and one byte at a time: the same answers.
    for (bool bytewise : {false, true}) {
      TelnetProbe p;
      // Feed has to append to this: in the bytewise run an answer given halfway must still be here
      // after the last byte.
      std::string reply;
      if (bytewise)
        for (char ch : c.sent) p.Feed(std::string_view(&ch, 1), reply);
      else
        p.Feed(c.sent, reply);
      EXPECT_EQ(reply, c.reply);
      EXPECT_EQ(p.Done(), c.done);
      EXPECT_EQ(p.TerminalType(), c.type);
      EXPECT_EQ(p.Cols(), c.cols);
      EXPECT_EQ(p.Rows(), c.rows);
    }
  }
}

TEST(TelnetProbeTest, UnixTerminalTypesGetUtf8) {
  struct Case { const char* type; bool utf8; } cases[] = {
      {"XTERM-256COLOR", true}, {"xterm", true},   {"LINUX", true},    {"screen.xterm-256color", true},
      {"tmux-256color", true},  {"VT100", true},   {"rxvt-unicode", true}, {"st-256color", true},
      {"ANSI", false},          {"syncterm", false}, {"PCANSI", false}, {"", false}, {"dumb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(TerminalTypeWantsUtf8(c.type), c.utf8);
  }
}

}  // namespace
