// The local ANSI interpreter: the last stage of the local replay. Every byte
// sent to the caller comes here; escape sequences act on the local console
// and every other byte is written to it.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

constexpr int kMaxEscParams = 100;

struct LocalAnsiState {
  bool AnsiInEscape = false;                       // an escape sequence is being read
  std::array<std::uint8_t, kMaxEscParams + 1> EscParams{};  // 1-based; [0] unused
  std::uint8_t EscParamIndex = 0;                  // parameter being read, 0 before the first
  bool EscParamsFull = false;                      // a 101st parameter began: the rest are ignored
  std::uint8_t escParamsHigh = kMaxEscParams;      // EscParams beyond this are 0
  std::uint8_t AnsiSavedX = 1, AnsiSavedY = 1;     // the position saved by ESC [ s
  // ESC [ has been read: the parameter bytes (0x30-0x3F) and intermediate
  // bytes (0x20-0x2F) up to the final byte (0x40-0x7E) are one sequence,
  // consumed whole and acted on only when it is one of ours.
  bool inControlSequence = false;
  bool escPrivate = false;       // a private marker (< = > ?): the caller's terminal's own
  bool escIntermediate = false;  // an intermediate byte: none of ours has one
  bool escTooLarge = false;      // a parameter passed 255: the sequence does nothing
  std::bitset<kMaxEscParams + 1> escColonAfter;    // parameter i is followed by ":" (sub-parameters)
  // The PC's one intensity bit shows both the bold of SGR 1 and the bright
  // colours (90-97, the bright 256-colour ones); SGR keeps the two apart as
  // the caller's terminal does, from the attribute it left last. Any other
  // attribute was set by the kit, which sends intensity as bold.
  bool sgrBold = false;
  bool sgrBrightColour = false;
  std::uint8_t sgrAttr = 7;
};

extern LocalAnsiState LocalAnsi;

void ResetLocalAnsi();

// Shows or interprets one byte on the local screen.
void AnsiStage(std::uint8_t b);
// AnsiStage for each byte of a run, writing runs of glyphs in one pass, up to
// the first byte after the first for which CallerNeedsPosition is true; the
// bytes taken.
std::size_t AnsiStageRun(const char* bytes, std::size_t n);

// Whether the caller must be put where the PC's cursor is (SettleCallerCursor)
// before it is sent b: where its cursor is not known, or waits to wrap after
// column 80 and b would move it or begins a sequence (a character wraps it
// alike on both kinds of terminal). Never inside a sequence.
bool CallerNeedsPosition(std::uint8_t b);
