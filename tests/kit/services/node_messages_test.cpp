// Node message files on real files in a temporary board directory.
#include "kit/services/node_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/core/runtime.h"
#include "kit/services/ra_config.h"
#include "kit/term/macro_codes.h"
#include "tests/support/faulty_files.h"
#include "tests/kit/term/output_fixture.h"
#include "util/text.h"

namespace {

using namespace std::string_literals;
using testing_output::Caller;

class NodeMessagesTest : public testing_output::OutputTest {
 protected:
  void SetUp() override {
    testing_output::OutputTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("dolk_node_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    RaConfig.BbsDir = AddBackslash(dir.string());
    ConfigRa.SetMultiNode(1);
    Session.NodeNumber = 3;
    Session.NodeKnown = true;
    SetCaller(Caller::kAnsi);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    testing_output::OutputTest::TearDown();
  }
  void PutMessage(const std::string& text) {
    std::ofstream(dir / "NODE3.RA", std::ios::binary) << text;
  }
  bool MessageLeft() { return std::filesystem::exists(dir / "NODE3.RA"); }
  std::filesystem::path dir;
};

TEST_F(NodeMessagesTest, ShownWaitingForEnterThenErasedAndCleared) {
  PutMessage("First\x01\r\nSecond\r\n");
  keyboard.Type("x\r");
  DoorClrScr();
  const std::string clear = ":\b \b\x1b[0;36m\x1b[2J\x1b[H";
  EXPECT_EQ(Sent(), clear + "First\r\nSecond\r\n" + clear);
  EXPECT_TRUE(keyboard.keys.empty());  // the wait read up to Enter
  EXPECT_FALSE(MessageLeft());
  EXPECT_EQ(screen::RowText(1, 1, 6), "      ");
}

TEST_F(NodeMessagesTest, NoFileReadWithoutMultiNodeOrAKnownNode) {
  PutMessage("Hello\r\n");
  ConfigRa.SetMultiNode(0);
  DoorClrScr();
  Session.NodeKnown = false;
  ConfigRa.SetMultiNode(1);
  DoorClrScr();
  EXPECT_TRUE(MessageLeft());
  EXPECT_EQ(Sent().find("Hello"), std::string::npos);
}

TEST_F(NodeMessagesTest, AClearInsideAMessageDoesNotShowItAgain) {
  PutMessage("One`S:Two\r\n");
  DoorClrScr();
  const std::string sent = Sent();
  EXPECT_EQ(sent.find("One"), sent.rfind("One"));  // shown once
  EXPECT_NE(sent.find("Two\r\n"), std::string::npos);
  EXPECT_FALSE(MessageLeft());
  EXPECT_FALSE(NodeMessages.Showing);
}

// Colour codes and the information codes work in a message as anywhere.
TEST_F(NodeMessagesTest, ColourAndInformationCodesStillWork) {
  ExitInfo.User().SetName("John Smith");
  PutMessage("`F14:Hi \x06W!\x0b[1F\r\n");
  DoorClrScr();
  const std::string clear = ":\b \b\x1b[0;36m\x1b[2J\x1b[H";
  EXPECT_EQ(Sent(), clear + "\x1b[1;33mHi John!\x1b[37;44m\r\n" + clear);
}

// The file is read a block at a time and shown line by line: lines longer
// than 255 characters are cut, ^Z ends the text even in a skipped tail, a
// last line without a line end is shown, and blocks split lines anywhere.
TEST_F(NodeMessagesTest, LinesAreReadOneAtATimeWhateverTheFileSize) {
  std::string many, manyShown;
  for (int i = 0; i < 1000; ++i) {  // 11 bytes a line: block ends fall inside lines
    std::string line = "Line " + std::to_string(1000 + i);
    many += line + "\r\n";
    manyShown += line + "\r\n";
  }
  struct Case { const char* name; std::string file, shown; } cases[] = {
      {"a long line is cut", std::string(10000, 'x') + "\r\nNext\r\n", std::string(255, 'x') + "\r\nNext\r\n"},
      {"255 characters and the CR", std::string(255, 'y') + "\r\n", std::string(255, 'y') + "\r\n"},
      {"^Z in a skipped tail", std::string(5000, 'a') + "\x1a" + "\r\nAfter\r\n", std::string(255, 'a') + "\r\n"},
      {"^Z ends a text file", "One\r\nTwo\x1aThree\r\n", "One\r\nTwo\r\n"},
      {"no last line end", "One\r\nTwo", "One\r\nTwo\r\n"},
      {"empty lines", "\r\n\n", "\r\n\r\n"},
      {"many lines over many blocks", many, manyShown},
  };
  const std::string clear = ":\b \b\x1b[0;36m\x1b[2J\x1b[H";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutMessage(c.file);
    DoorClrScr();
    EXPECT_EQ(Sent(), clear + c.shown + clear);
    EXPECT_FALSE(MessageLeft());
  }
}

// A read error in the middle of the file is a run-time error; the message
// rules are put back and the file stays for the next clear.
TEST_F(NodeMessagesTest, AReadErrorEndsTheShowWithTheRulesPutBack) {
  PutMessage(std::string(10000, 'r') + "\r\n");
  fakes::FaultyFiles files;
  files.failReadAt = 2;
  host::ScopedHost<host::Files> guard(files);
  EXPECT_THROW(DoorClrScr(), RunTimeErrorExit);
  EXPECT_FALSE(MacroCodes.untrustedText);
  EXPECT_FALSE(NodeMessages.Showing);
  EXPECT_TRUE(MessageLeft());
}

// The real files, except that nothing can be erased.
class NoEraseFiles final : public host::Files {
 public:
  host::Files& f = host::LinuxFiles();
  int Open(std::string_view p, std::uint8_t m, host::FileHandle& o) override { return f.Open(p, m, o); }
  int Create(std::string_view p, host::FileHandle& o, host::FileOwner w) override { return f.Create(p, o, w); }
  int OpenAppend(std::string_view p, host::FileHandle& o) override { return f.OpenAppend(p, o); }
  int Read(host::FileHandle h, void* b, std::size_t n, std::size_t& g) override { return f.Read(h, b, n, g); }
  int Write(host::FileHandle h, const void* b, std::size_t n) override { return f.Write(h, b, n); }
  int Seek(host::FileHandle h, std::int64_t p) override { return f.Seek(h, p); }
  int Tell(host::FileHandle h, std::int64_t& p) override { return f.Tell(h, p); }
  int Size(host::FileHandle h, std::int64_t& s) override { return f.Size(h, s); }
  int Sync(host::FileHandle h) override { return f.Sync(h); }
  int Close(host::FileHandle h) override { return f.Close(h); }
  int Erase(std::string_view, host::FileOwner) override { return host::kAccessDenied; }
  bool Exists(std::string_view p, std::uint8_t a) override { return f.Exists(p, a); }
  int GetCurrentDir(std::string& o) override { return f.GetCurrentDir(o); }
  int ChangeDir(std::string_view p) override { return f.ChangeDir(p); }
  std::string HostPath(std::string_view p, int& e) override { return f.HostPath(p, e); }
};

TEST_F(NodeMessagesTest, AFileThatCannotBeErasedIsShownOnce) {
  PutMessage("Stuck\r\n");
  NoEraseFiles files;
  {
    host::ScopedHost<host::Files> guard(files);
    DoorClrScr();
  }
  const std::string sent = Sent();
  EXPECT_EQ(sent, ":\b \b\x1b[0;36m\x1b[2J\x1b[HStuck\r\n");
  EXPECT_EQ(screen::RowText(1, 1, 5), "Stuck");
}

// Terminal sequences another caller put into a message reach neither
// screen: ESC and every other control byte without a meaning in a message
// show as dots, for an ANSI and an AVATAR caller alike. (The file is kept,
// so that the message stays on the local screen to be read.)
TEST_F(NodeMessagesTest, ControlBytesShowAsDotsOnBothScreens) {
  const std::string hostile =
      "A\x1b]0;title\x07" "B\x1b[6n" "C\x1b[?1049h" "D\x16\x03\x19Z\x05" "E\x0c\x08\x09\x7f\x00\x17\x18" "F\r"s;
  const std::string shown = "A.]0;title.B.[6nC.[?1049hD...Z.E.......F";
  struct Case { const char* name; Caller caller; std::string clear; } cases[] = {
      {"ANSI", Caller::kAnsi, ":\b \b\x1b[0;36m\x1b[2J\x1b[H"},
      {"AVATAR", Caller::kAvatar, ":\b \b\x16\x01\x03\x0c"},
  };
  NoEraseFiles files;
  host::ScopedHost<host::Files> guard(files);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetCaller(c.caller);
    PutMessage(hostile + "\n");
    DoorClrScr();
    EXPECT_EQ(Sent(), c.clear + shown + "\r\n");
    EXPECT_EQ(screen::RowText(1, 1, static_cast<int>(shown.size()) + 1), shown + " ");
  }
}

}  // namespace
