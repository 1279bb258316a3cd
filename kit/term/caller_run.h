// The caller's run buffer: text that the output being processed has made for
// the caller and not yet handed to the link, so that the link gets one send
// per run of text instead of one per byte. Everything sent to the caller
// while output is processed goes through here (or through standard output),
// so the caller gets it in order.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct CallerRunState {
  std::array<char, 1024> bytes{};  // the run, oldest byte first
  std::size_t size = 0;            // bytes[0 .. size) are queued
};

extern CallerRunState CallerRun;

// An empty run; for tests.
void ResetCallerRun();

// Hands the run to the link and empties it.
void FlushCallerRun();

// Queues bytes behind the run (a full run goes to the link first).
void QueueForCaller(std::string_view bytes);

// Queues one byte behind the run.
inline void QueueByteForCaller(char c) {
  if (CallerRun.size == CallerRun.bytes.size()) FlushCallerRun();
  CallerRun.bytes[CallerRun.size++] = c;
}

// Queues as much of the n bytes at s as the run has room for, after handing
// a full run to the link; how many were taken (at least one when n > 0).
std::size_t QueueRoomForCaller(const char* s, std::size_t n);

// Sends bytes to the caller after the run: the run first, then the bytes.
void SendToCaller(std::string_view bytes);
