// The local ANSI interpreter: the last stage of the local replay. Every byte
// sent to the caller comes here; escape sequences act on the local console
// and every other byte is written to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kMaxEscParams = 100;

struct LocalAnsiState {
  bool AnsiInEscape = false;                       // an escape sequence is being read
  std::array<std::uint8_t, kMaxEscParams + 1> EscParams{};  // 1-based; [0] unused
  std::uint8_t EscParamIndex = 0;                  // parameter being read, 0 before the first
  bool EscParamsFull = false;                      // a 101st parameter began: the rest are ignored
  std::uint8_t AnsiSavedX = 1, AnsiSavedY = 1;     // the position saved by ESC [ s
};

extern LocalAnsiState LocalAnsi;

void ResetLocalAnsi();

// Shows or interprets one byte on the local screen.
void AnsiStage(std::uint8_t b);
// AnsiStage for each byte of a run, writing runs of glyphs in one pass.
void AnsiStageRun(const char* bytes, std::size_t n);
