// What the line at the drop file's speed still carries: counted from the
// moment the bytes were sent, not from the start of the tick they were sent
// in (a tick is 79 bytes at 14400 baud).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit/core/board_images.h"
#include "kit/core/session_state.h"
#include "kit/session/kit_reset.h"
#include "kit/term/link.h"
#include "platform/host.h"
#include "tests/support/fake_link.h"

namespace {

// A clock that knows the part of the tick under way.
class FractionClock final : public host::Clock {
 public:
  double time = 1;
  std::uint32_t Ticks() override { return static_cast<std::uint32_t>(std::floor(time)); }
  host::LocalTime Now() override { return {}; }
  void SleepMs(unsigned) override {}
  void WaitForInput(unsigned) override {}
  double TickTime() override { return time; }
};

TEST(LineModelTest, BytesAreCarriedFromTheMomentTheyWereSent) {
  FractionClock clock;
  fakes::FakeLink link;
  host::ScopedHost<host::Clock> g1{clock};
  host::ScopedLink g2{link};
  ResetKit();
  Session.LocalMode = false;
  SetPort(0);
  ExitInfo.SetBaudRate(14400);  // 1440 bytes a second: 79.1 a tick
  struct Step {
    double at;
    std::size_t backlog;
  } steps[] = {{100.9, 144}, {101.5, 97}, {102.0, 57}, {102.7, 2}, {103.0, 0}};
  clock.time = 100.9;
  SendString(std::string(144, 'x'));  // a tenth of a second
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    clock.time = s.at;
    EXPECT_EQ(LineBacklog(), s.backlog);
  }
  ResetKit();
}

}  // namespace
