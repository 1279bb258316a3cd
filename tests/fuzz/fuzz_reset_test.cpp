// Every fuzz input starts from the state at program load: running input A
// before input B changes nothing of what B gives, so an input the fuzzer
// keeps reproduces alone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

// The text-device target itself, with its per-input reset.
#include "fuzz/text_device_fuzz.cpp"

namespace {

// What an input leaves to be seen: the local screen and the bytes the
// caller was sent.
struct Outcome {
  std::string cells;
  std::size_t sent = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome RunInput(std::string_view input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  return {std::string(reinterpret_cast<const char*>(Console.cells.data()), Console.cells.size()),
          fuzz::Fakes().link.sentBytes};
}

TEST(FuzzResetTest, AnInputLeavesNothingBehindForTheNext) {
  // Flags byte 0x02: an ANSI caller on a line, the whole text in one write.
  const std::string b = "\x02Hello, `F14:caller\x0b" "A";
  struct Case {
    const char* name;
    std::string a;
  } cases[] = {
      {"an unfinished ^K! file name", "\x02\x0b!NAME"},
      {"an unfinished ^K[ colour", "\x02\x0b[1"},
      {"a ^F code waiting for its letter", "\x02\x06"},
      {"a colour code cut off", "\x02`F1"},
      {"a cleared screen in another colour", "\x02`B4:`S:xyz"},
  };
  const Outcome alone = RunInput(b);
  ASSERT_NE(alone.sent, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunInput(c.a);
    EXPECT_EQ(RunInput(b), alone);
  }
}

}  // namespace
