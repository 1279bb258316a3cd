// A stop key typed during a long display on a real connection: output
// leaves in blocks and the key polls between pieces do not look at the
// connection, yet the display stops within one block of output.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/core/kit_dirs.h"
#include "kit/core/session_state.h"
#include "kit/services/display_file.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "kit/session/kit_reset.h"
#include "kit/term/link.h"
#include "kit/term/term_hooks.h"
#include "kit/term/text_device.h"
#include "platform/serial_driver.h"
#include "tools/lib/language_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 4096;          // the driver's block
constexpr std::size_t kFileSize = 96 * 1024;  // fits the socket's buffers unread
constexpr std::size_t kTypeAfter = 20000;     // bytes sent when the caller types

int Peer = -1;                  // the caller's end of the connection
std::uint32_t TypedAt = 0;      // bytes handed to the driver when the key was typed
std::uint32_t StartBytes = 0;   // bytes handed to the driver before the display

// The session's key poll, with the caller typing "s" part way through.
bool PollTypingOnce() {
  if (TypedAt == 0 && RemoteLink.bytesSent - StartBytes >= kTypeAfter) {
    TypedAt = RemoteLink.bytesSent;
    if (::write(Peer, "s", 1) != 1) ADD_FAILURE() << "write";
  }
  return DoorKeyPressed();
}

class DisplayStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKit();
    ExitInfo.SetTimeLimit(60);
    ExitInfo.SetBaudRate(2400);
    char tmpl[] = "/tmp/dispstop.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    KitDirs.ProgramDir = dir + "/";
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    ours = sv[0];
    Peer = sv[1];
    setenv("FOSSIL_COM1", ("fd:" + std::to_string(ours)).c_str(), 1);
    Session.KitActive = true;
    Session.LocalMode = false;
    SetPort(0);
    FossilInit();
    InitSessionClock();
    InitKeyInput();
    InstallDoorDevice();
    TermHooks.KeyPressed = PollTypingOnce;
    TypedAt = 0;
  }
  void TearDown() override {
    RestoreLocalOutput();
    FossilDeinit();
    ResetKit();
    unsetenv("FOSSIL_COM1");
    close(ours);
    close(Peer);
    fs::remove_all(dir);
  }
  // Everything the caller has received.
  static std::size_t Received() {
    std::size_t n = 0;
    char buf[65536];
    ssize_t r;
    while ((r = recv(Peer, buf, sizeof buf, MSG_DONTWAIT)) > 0) n += static_cast<std::size_t>(r);
    return n;
  }
  std::string dir;
  int ours = -1;
  host::ScopedLink real{host::LinuxLink()};
};

TEST_F(DisplayStopTest, AStopKeyStopsALongDisplayWithinOneBlock) {
  std::string text;
  while (text.size() < kFileSize) text += "The quick brown fox jumps over the lazy dog, line after line.\r\n";
  ASSERT_TRUE(fixture::WriteHostFile(dir + "/BIG.ASC", text));
  StartBytes = RemoteLink.bytesSent;
  const std::uint8_t result = DisplayFile("BIG", "sS", 0);
  EXPECT_EQ(result, 's');
  ASSERT_NE(TypedAt, 0u);
  // From the key on, the display went on until the block it was filling
  // had left (the first look at the connection since the key), then
  // stopped; the rest of the file never went out.
  const std::uint32_t after = RemoteLink.bytesSent - TypedAt;
  EXPECT_LE(after, kBlock + 128) << "bytes handed on after the key";
  const std::size_t received = Received();
  EXPECT_LE(received, static_cast<std::size_t>(TypedAt - StartBytes) + kBlock);
  EXPECT_LT(received, text.size());
}

}  // namespace
