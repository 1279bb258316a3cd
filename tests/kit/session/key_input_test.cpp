// Key input: the caller's decoding table, queue order and the pair rule.
#include "kit/session/key_input.h"

#include <gtest/gtest.h>

#include "kit/session/session_clock.h"
#include "kit/session/session_state.h"
#include "kit/term/console.h"
#include "kit/term/link.h"
#include "tests/support/fake_link.h"
#include "tests/support/fakes.h"

namespace {

class KeyInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Reset();
    ResetKeyInput();
    ResetSessionClock();
    ResetSessionState();
    ResetRemoteLink();
    Session.KitActive = true;
    SetPort(0);
  }
  // All keys the caller's bytes decode to.
  std::string Decode(std::string_view bytes) {
    link.Type(bytes);
    while (!link.incoming.empty()) DoorKeyPressed();
    std::string r(KeyInput.RemoteKeyQueue.view());
    KeyInput.RemoteKeyQueue.clear();
    return r;
  }
  fakes::FakeClock clock;
  fakes::FakeKeyboard keyboard;
  fakes::FakeLink link;
  host::ScopedHost<host::Clock> g1{clock};
  host::ScopedHost<host::Keyboard> g2{keyboard};
  host::ScopedLink g3{link};
};

TEST_F(KeyInputTest, CallerSequencesBecomeExtendedKeys) {
  using namespace std::string_literals;
  struct Case { const char* name; std::string in, out; } cases[] = {
      {"up", "\x1b[A"s, "\0\x48"s},
      {"down", "\x1b[B"s, "\0\x50"s},
      {"right", "\x1b[C"s, "\0\x4d"s},
      {"left", "\x1b[D"s, "\0\x4b"s},
      {"home", "\x1b[H"s, "\0\x47"s},
      {"end K", "\x1b[K"s, "\0\x4f"s},
      {"pgup V", "\x1b[V"s, "\0\x49"s},
      {"ins ~", "\x1b[2~"s, "\0\x52"s},
      {"del ~", "\x1b[3~"s, "\0\x53"s},
      {"f1 ~", "\x1b[11~"s, "\0\x3b"s},
      {"f10 ~", "\x1b[21~"s, "\0\x44"s},
      {"f6 ~", "\x1b[17~"s, "\0\x40"s},
      {"ss3 f2", "\x1bOQ"s, "\0\x3c"s},
      {"shift-tab", "\x1b[Z"s, "\0\x0f"s},
      {"ctrl-right", "\x1b[1;5C"s, "\0\x74"s},
      {"unknown dropped", "\x1b[99x"s, ""s},
      {"esc alone", "\x1b"s, "\x1b"s},
      {"esc x", "\x1bx"s, "\x1bx"s},
      {"del", "\x7f"s, "\0\x53"s},
      {"bel", "\x07"s, "\0\x53"s},
      {"ctrl-r", "\x12"s, "\0\x49"s},
      {"ctrl-c", "\x03"s, "\0\x51"s},
      {"ctrl-a", "\x01"s, "\0\x73"s},
      {"nul pair", "\0\x48"s, "\0\x48"s},
      {"lone nul", "\0"s, ""s},
      {"cr lf", "\r\nx"s, "\rx"s},
      {"cr nul", "\r\0x"s, "\rx"s},
      {"lf alone", "\n"s, "\n"s},
      {"plain", "ab"s, "ab"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyInput.lastRemoteWasCr = false;
    EXPECT_EQ(Decode(c.in), c.out);
  }
}

TEST_F(KeyInputTest, LocalKeysFirstButACallerPairStaysTogether) {
  link.Type("\x1b[A");
  DoorKeyPressed();
  EXPECT_EQ(DoorReadKey(), '\0');  // no local key yet: the caller's NUL
  keyboard.Type("q");
  EXPECT_EQ(DoorReadKey(), '\x48');  // the code byte follows its NUL
  EXPECT_FALSE(KeyInput.LastKeyWasLocal);
  EXPECT_EQ(DoorReadKey(), 'q');
  EXPECT_TRUE(KeyInput.LastKeyWasLocal);
}

TEST_F(KeyInputTest, DelayCountsTicks) {
  struct Case { unsigned ms; std::uint32_t ticks; } cases[] = {{27, 0}, {28, 1}, {1000, 18}};
  for (const auto& c : cases) {
    std::uint32_t start = clock.ticks;
    DoorDelay(c.ms);
    EXPECT_EQ(clock.ticks - start, c.ticks) << c.ms;
  }
}

}  // namespace
