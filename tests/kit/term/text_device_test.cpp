// The door text device: pieces, colour codes, centring, stop keys, and the
// device as standard output.
#include "kit/term/text_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "kit/core/runtime.h"
#include "kit/term/colour_codes.h"
#include "tests/kit/term/output_fixture.h"

namespace {

using namespace std::string_literals;
using testing_output::Caller;

// Sends text through Write and checks both ends of the device: the bytes the caller receives, and
// the cells, attributes and cursor of the local screen. Backquote codes are acted on instead of
// printed, and an unfinished one is held in TextDevice until a later write completes it. Sent()
// yields only what went out since it was last called, so successive checks see just the latest
// write. The stop key tests share the state in TextDevice and KeyInput and depend on order: set
// the keys, type one, write, then acknowledge before output resumes.
class TextDeviceTest : public testing_output::OutputTest {};

TEST_F(TextDeviceTest, ColourCodes) {
  struct Case {
    const char* name;
    Caller caller;
    std::string in;
    std::string sent, row;  // row 1 from column 1, as long as expected
    std::uint8_t attr;      // attribute of the first cell
  } cases[] = {
      {"yellow", Caller::kAnsi, "`F14:Hello", "\x1b[1;33mHello", "Hello", 14},
      {"lower case letter", Caller::kAnsi, "`f14:Hello", "\x1b[1;33mHello", "Hello", 14},
      {"avatar", Caller::kAvatar, "`F14:Hi", "\x16\x01\x0eHi", "Hi", 14},
      {"background", Caller::kAnsi, "`B1:x", "\x1b[44mx", "x", 0x17},
      {"attribute", Caller::kAnsi, "`A30:x", "\x1b[1;33;44mx", "x", 30},
      {"attribute needs a colour terminal", Caller::kPlain, "`A30:x", "x", "x", 7},
      {"high and low", Caller::kAnsi, "`H:a`L:b", "\x1b[1ma\x1b[0mb", "ab", 15},
      {"two backquotes", Caller::kAnsi, "``", "`", "`", 7},
      {"letter as parameter", Caller::kAnsi, "`FF:", "`FF:", "`FF:", 7},
      {"unknown letter", Caller::kAnsi, "`Q", "`Q", "`Q", 7},
      {"digit for a letter", Caller::kAnsi, "`1", "`1", "`1", 7},
      {"colon for a letter", Caller::kAnsi, "`:", "`:", "`:", 7},
      {"repeat", Caller::kAnsi, "`D45,3:", "---", "---", 7},
      {"repeat without a comma", Caller::kAnsi, "`D45:x", "x", "x", 7},
      {"centre code alone", Caller::kAnsi, "a`C:b", "ab", "ab", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(c.caller);
    Write(c.in);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(screen::RowText(1, 1, static_cast<int>(c.row.size())), c.row);
    EXPECT_EQ(screen::AttrAt(1, 1), c.attr);
    EXPECT_TRUE(ColourCodes.ColourCodeBuffer.empty());
  }
}

// Signed parameters move from the current position, unsigned ones are absolute. Results below 1
// stop at 1: from column 10, `X-20: lands on 1, not -10.
TEST_F(TextDeviceTest, CursorCodes) {
  SetCaller(Caller::kAnsi);
  struct Case { const char* name; int fx, fy; std::string code; int x, y; } cases[] = {
      {"relative x", 10, 3, "`X+5:", 15, 3},
      {"relative x below 1", 10, 3, "`X-20:", 1, 3},
      {"absolute x", 10, 3, "`x40:", 40, 3},
      {"relative y", 10, 3, "`Y+2:", 10, 5},
      {"relative y below 1", 10, 3, "`Y-9:", 10, 1},
      {"top left", 10, 3, "`G1,1:", 1, 1},
      {"relative both", 10, 3, "`G+2,-1:", 12, 2},
      {"g below 1", 10, 3, "`G-20,0:", 1, 1},
      {"g without a comma", 10, 3, "`G5:", 10, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.fx, c.fy);
    Write(c.code);
    EXPECT_EQ(console::WhereX(), c.x);
    EXPECT_EQ(console::WhereY(), c.y);
  }
}

TEST_F(TextDeviceTest, ACodeMaySpanWrites) {
  SetCaller(Caller::kAnsi);
  Write("`F1");
  EXPECT_EQ(Sent(), "");
  Write("4:x");
  EXPECT_EQ(Sent(), "\x1b[1;33mx");
}

TEST_F(TextDeviceTest, ClearAndClearToEndCodes) {
  SetCaller(Caller::kAnsi);
  Write("abc");
  At(2, 1);
  // Clears from the cursor onwards, so the a in column 1 survives.
  Write("`E:");
  EXPECT_EQ(screen::RowText(1, 1, 3), "a  ");
  Write("`S:");
  EXPECT_EQ(screen::RowText(1, 1, 3), "   ");
  EXPECT_EQ(console::TextAttr(), 3);
}

// The expected columns fit 41 - length / 2 in whole numbers: Title has 5 characters, so 41 - 2 =
// 39. Colour codes and text after the line end don't count, nor do the two control-code cases, as
// a sixth character would give 38. The starting column 5 has no influence.
TEST_F(TextDeviceTest, CentredLines) {
  SetCaller(Caller::kAnsi);
  struct Case { const char* name; std::string line; int column; } cases[] = {
      {"title", "`C:Title", 39},
      {"title in colour", "`C:`F14:Title", 39},
      {"lower case c", "`c:Title", 39},
      {"cut at the line end", "`C:Title\r\nmore text here", 39},
      {"macro codes measure as their text", "`C:Title\x06" "A", 39},
      {"a prefix without a letter", "`C:Title\x0b", 39},
      {"81 visible characters", "`C:T" + std::string(80, 'x'), 1},
      {"80 visible characters", "`C:T" + std::string(79, 'x'), 1},
      {"79 visible characters", "`C:T" + std::string(78, 'x'), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    At(5, 4);
    Write(c.line);
    EXPECT_EQ(screen::CharAt(c.column, 4), 'T');
    // Column 1 has no left neighbour to look at.
    if (c.column > 1) {
      EXPECT_EQ(screen::CharAt(c.column - 1, 4), ' ');
    }
  }
  At(5, 4);
  Write("`C:");
  EXPECT_EQ(console::WhereX(), 41);
}

TEST_F(TextDeviceTest, LongWritesArePiecesOf128) {
  SetCaller(Caller::kAnsi);
  // The centring code counts only at the start of a piece: here the second.
  Write(std::string(128, '.') + "`C:Title");
  // The first 128 dots fill row 1 and columns 1 to 48 of row 2. Title then overwrites columns 39
  // to 43, leaving dots on both sides.
  EXPECT_EQ(screen::RowText(2, 37, 44), "..Title.");
}

TEST_F(TextDeviceTest, StopKeyStopsFromTheNextByteAndStaysReadable) {
  SetCaller(Caller::kAnsi);
  SetStopKeys("sS");
  keyboard.Type("x");  // not a stop key: dropped, output goes on
  Write("ab");
  EXPECT_EQ(Sent(), "ab");
  keyboard.Type("s");
  // The key is noticed after c has gone out; def is discarded, not kept for later.
  Write("cdef");
  EXPECT_EQ(Sent(), "c");
  EXPECT_EQ(screen::RowText(1, 1, 4), "abc ");
  EXPECT_TRUE(CheckStop());
  // Acknowledging takes the key, purges the link once and clears the stop keys, which lets the
  // next write through.
  EXPECT_EQ(AcknowledgeStop(), 's');
  EXPECT_EQ(link.purges, 1);
  EXPECT_TRUE(TextDevice.StopKeys.empty());
  Write("g");
  EXPECT_EQ(Sent(), "g");
}

TEST_F(TextDeviceTest, StopKeyGoesBackToTheQueueItCameFrom) {
  SetStopKeys("sS");
  link.Type("S");
  Write("ab");
  EXPECT_EQ(KeyInput.RemoteKeyQueue, "S");
  EXPECT_TRUE(KeyInput.LocalKeyQueue.empty());
  EXPECT_EQ(AcknowledgeStop(), 'S');
  EXPECT_FALSE(KeyInput.LastKeyWasLocal);
}

TEST_F(TextDeviceTest, CheckStop) {
  EXPECT_FALSE(CheckStop());
  keyboard.Type("q");
  EXPECT_TRUE(CheckStop());  // without stop keys: any key
  // CheckStop only looks, so the q has to be read away before the next checks.
  DoorReadKey();
  SetStopKeys("sS");
  keyboard.Extended(0x48);
  EXPECT_FALSE(CheckStop());  // an extended key is dropped whole
  keyboard.Type("x");
  EXPECT_FALSE(CheckStop());
  EXPECT_TRUE(KeyInput.LocalKeyQueue.empty());
  keyboard.Type("S");
  EXPECT_TRUE(CheckStop());
  EXPECT_EQ(KeyInput.LocalKeyQueue, "S");
}

TEST_F(TextDeviceTest, AHaltWhileWritingReachesTheWriter) {
  link.carrier = false;
  // The halt must pass out of the write itself. By then x is on the local screen, but it never
  // reaches the caller: the later Sent() holds only y.
  EXPECT_THROW(Write("x"), ProgramHalt);
  EXPECT_EQ(screen::CharAt(1, 1), 'x');
  std::ifstream log(programDir + "DOLK.LOG", std::ios::binary);
  std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("Carrier lost."), std::string::npos) << logged;
  link.carrier = true;
  InstallDoorDevice();  // the stream is usable again
  Write("y");
  EXPECT_EQ(Sent(), "y");
}

TEST_F(TextDeviceTest, LocalOutputBeforeTheDeviceAndAfter) {
  // With local output back, codes are plain text and the caller gets nothing.
  RestoreLocalOutput();
  EXPECT_FALSE(DoorDeviceInstalled());
  Write("`F14:a");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(screen::RowText(1, 1, 6), "`F14:a");
  InstallDoorDevice();
  EXPECT_TRUE(DoorDeviceInstalled());
}

TEST_F(TextDeviceTest, RepeatPatternIsWrittenBackThroughTheDevice) {
  SetCaller(Caller::kAvatar);
  // Length 2, pattern ab, count 3. The literal is split because \x02ab would read as a single hex
  // escape.
  Write("\x16\x19\x02" "ab\x03");
  EXPECT_EQ(Sent(), "ababab");
  EXPECT_EQ(screen::RowText(1, 1, 7), "ababab ");
  // A pattern with a colour code: the code acts in the nested pieces.
  Write("\x16\x19\x06`F14:-\x02");
  // The colour goes out once, since the second repetition changes nothing. The dashes stand in
  // columns 7 and 8, after ababab.
  EXPECT_EQ(Sent(), "\x16\x01\x0e--");
  EXPECT_EQ(screen::AttrAt(8, 1), 14);
}

}  // namespace
