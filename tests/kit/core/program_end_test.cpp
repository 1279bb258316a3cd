// The tests' assertion on how a call ends (tests/support/program_end.h), on
// the kit's own Halt and RunError: it passes on the end it names and fails,
// saying what happened, on any other.
#include "tests/support/program_end.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

#include "kit/core/runtime.h"

namespace {

using program_end::Ending;

// Runs small calls that return, halt or stop with a run-time error, and checks how program_end
// classifies and prints the ending. The second test then uses the assertion macros built on the
// same endings: first where they pass, then inside gtest's failure-catching macros, which succeed
// when the wrapped assertion fails with the given text.
TEST(ProgramEndTest, TellsHowACallEnded) {
  const struct {
    const char* name;
    std::function<void()> f;
    Ending end;
    const char* text;
  } cases[] = {
      {"returns", [] {}, program_end::Returned(), "returns"},
      {"halt", [] { Halt(3); }, program_end::Halted(3), "halts with code 3"},
      {"halt 0", [] { Halt(0); }, program_end::Halted(0), "halts with code 0"},
      {"run-time error", [] { RunError(100); }, program_end::RunTimeError(100), "ends with run-time error 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ending end = program_end::Of(c.f);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(testing::PrintToString(end), c.text);
  }
  // The ending carries a nonzero address, yet the table compares it equal to RunTimeError(100),
  // which is given the code alone.
  EXPECT_NE(program_end::Of([] { RunError(100); }).address, 0u);
  EXPECT_NE(program_end::Halted(3), program_end::Halted(4));
  EXPECT_NE(program_end::Halted(100), program_end::RunTimeError(100));
  EXPECT_EQ(program_end::HaltCode([] { Halt(2); }), 2);
  EXPECT_EQ(program_end::HaltCode([] {}), std::nullopt);
  // HaltCode gives nullopt for a plain return but reports a run-time error as a failure.
  EXPECT_NONFATAL_FAILURE(program_end::HaltCode([] { RunError(2); }), "it ends with run-time error 2");
}

TEST(ProgramEndTest, AssertionsPassOnTheirEndAndSayWhatHappenedInstead) {
  EXPECT_HALT(Halt(3), 3);
  ASSERT_HALT(Halt(0), 0);
  EXPECT_RUN_ERROR(RunError(106), 106);
  ASSERT_RUN_ERROR(RunError(2), 2);

  EXPECT_NONFATAL_FAILURE(EXPECT_HALT(Halt(2), 3),
                          "Halt(2)\n  Expected: it halts with code 3\n    Actual: it halts with code 2");
  // A plain return is kept apart from a halt with code 0.
  EXPECT_NONFATAL_FAILURE(EXPECT_HALT((void)0, 0), "Actual: it returns");
  EXPECT_NONFATAL_FAILURE(EXPECT_HALT(RunError(100), 100), "Actual: it ends with run-time error 100");
  EXPECT_NONFATAL_FAILURE(EXPECT_RUN_ERROR(Halt(106), 106), "Actual: it halts with code 106");
  EXPECT_NONFATAL_FAILURE(EXPECT_RUN_ERROR(RunError(100), 106) << "the note", "run-time error 100\nthe note");
  // The ASSERT forms must fail fatally, so that the calling test stops there.
  EXPECT_FATAL_FAILURE(ASSERT_HALT((void)0, 1), "Expected: it halts with code 1");
  EXPECT_FATAL_FAILURE(ASSERT_RUN_ERROR(Halt(1), 2), "Expected: it ends with run-time error 2");
}

}  // namespace
