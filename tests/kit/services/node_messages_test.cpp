// Node message files on real files in a temporary board directory.
#include "kit/services/node_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/services/ra_config.h"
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

}  // namespace
