// How a call ends, for the tests: it returns, or it ends the program
// through the exit path, a halt with an exit code (ProgramHalt, thrown by
// Halt) or a run-time error (RunTimeErrorExit, thrown by RunError), which
// main carries to the exit handler.
//
//   EXPECT_HALT(statement, code);       ASSERT_HALT(statement, code);
//   EXPECT_RUN_ERROR(statement, code);  ASSERT_RUN_ERROR(statement, code);
//
// check that the statement ends the program so, and say how it ended when
// it did not ("it returns", "it halts with code 2", "it ends with run-time
// error 100"); more can be streamed into the failure, as with EXPECT_EQ.
// For a helper that goes on from how a call ended: program_end::Of(f) tells
// it, program_end::HaltCode(f) gives the exit code of a halt.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>

#include "kit/core/runtime.h"

namespace program_end {

struct Ending {
  enum Kind { kReturned, kHalt, kRunError };
  Kind kind = kReturned;
  int code = 0;               // the exit code or the run-time error's number
  std::uint32_t address = 0;  // where a run-time error was raised

  // The same end: kind and code (a run-time error's address is not compared).
  friend bool operator==(const Ending& a, const Ending& b) {
    return a.kind == b.kind && (a.kind == kReturned || a.code == b.code);
  }
  friend std::ostream& operator<<(std::ostream& os, const Ending& e) {
    switch (e.kind) {
      case kHalt: return os << "halts with code " << e.code;
      case kRunError: return os << "ends with run-time error " << e.code;
      case kReturned: break;
    }
    return os << "returns";
  }
};

inline Ending Returned() { return {}; }
inline Ending Halted(int code) { return {Ending::kHalt, code}; }
inline Ending RunTimeError(int code) { return {Ending::kRunError, code}; }

// Runs f; how it ended.
template <class F>
Ending Of(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const ProgramHalt& h) {
    return Halted(h.code);
  } catch (const RunTimeErrorExit& e) {
    return {Ending::kRunError, e.code, e.address};
  }
  return Returned();
}

// Runs f; the exit code it halts with, nothing when it returns. A run-time
// error fails the test, and gives nothing.
template <class F>
std::optional<int> HaltCode(F&& f) {
  const Ending end = Of(std::forward<F>(f));
  if (end.kind == Ending::kHalt) return end.code;
  EXPECT_NE(end.kind, Ending::kRunError) << "it " << end;
  return std::nullopt;
}

// Success when actual is expected; else what statement did instead.
inline ::testing::AssertionResult Is(const char* statement, const Ending& actual, const Ending& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << statement << "\n  Expected: it " << expected << "\n    Actual: it "
                                       << actual;
}

}  // namespace program_end

// The switch keeps an else that follows the macro from joining its if.
#define DOLK_PROGRAM_END_(statement, expected, fail)                                          \
  switch (0)                                                                                  \
  case 0:                                                                                     \
  default:                                                                                    \
    if (const ::testing::AssertionResult dolk_program_end_ =                                  \
            ::program_end::Is(#statement, ::program_end::Of([&] { statement; }), (expected))) \
      ;                                                                                       \
    else                                                                                      \
      fail(dolk_program_end_.failure_message())

// As gtest's own assertions fail (its GTEST_*_FAILURE_), so that what is
// streamed after the macro goes on a line of its own.
#define EXPECT_HALT(statement, code) \
  DOLK_PROGRAM_END_(statement, ::program_end::Halted(code), GTEST_NONFATAL_FAILURE_)
#define ASSERT_HALT(statement, code) \
  DOLK_PROGRAM_END_(statement, ::program_end::Halted(code), GTEST_FATAL_FAILURE_)
#define EXPECT_RUN_ERROR(statement, code) \
  DOLK_PROGRAM_END_(statement, ::program_end::RunTimeError(code), GTEST_NONFATAL_FAILURE_)
#define ASSERT_RUN_ERROR(statement, code) \
  DOLK_PROGRAM_END_(statement, ::program_end::RunTimeError(code), GTEST_FATAL_FAILURE_)
