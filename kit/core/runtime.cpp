// Halts and run-time errors, carried to main by exceptions.
#include "kit/core/runtime.h"

#include <cstdint>

extern "C" char __executable_start;  // start of the program image (GNU ld)

std::uint32_t ImageOffset(const void* where) {
  auto a = reinterpret_cast<std::uintptr_t>(where);
  auto base = reinterpret_cast<std::uintptr_t>(&__executable_start);
  return static_cast<std::uint32_t>(a >= base ? a - base : a);
}

void Halt(int code) { throw ProgramHalt{code}; }

void RunErrorAt(int code, const void* where) {
  throw RunTimeErrorExit{code, ImageOffset(where)};
}

__attribute__((noinline)) void RunError(int code) {
  RunErrorAt(code, __builtin_return_address(0));
}

__attribute__((noinline)) void CheckIo(int dosError) {
  if (dosError != 0) RunErrorAt(dosError, __builtin_return_address(0));
}
