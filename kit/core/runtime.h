// Ends of the program: a halt with an exit code, or a run-time error.
//
// Kit and door code never end the process themselves: Halt and RunError throw; the throw
// unwinds to main, which runs the exit handler once and returns the code.
#pragma once

#include <cstdint>

// Thrown by Halt: the program ends with this exit code.
struct ProgramHalt {
  int code;
};

// Thrown by RunError: a DOS run-time error number and the failing call
// site's offset inside the program image.
struct RunTimeErrorExit {
  int code;
  std::uint32_t address;
};

// Ends the program with an exit code.
[[noreturn]] void Halt(int code);

// Ends the program with a run-time error raised by the caller's call site.
[[noreturn]] void RunError(int code);

// Ends the program with a run-time error at a given code address.
[[noreturn]] void RunErrorAt(int code, const void* where);

// A DOS error from the host (0 for success) as a run-time error of the
// caller's call site; success returns.
void CheckIo(int dosError);

// The offset of a code address inside the program image.
std::uint32_t ImageOffset(const void* where);
