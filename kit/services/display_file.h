// Display files: text screens kept in files, in the variant that suits the
// caller's terminal (.RIP, .AVT, .ANS, .ASC or the kit's own .DLK colour-code
// format), shown through standard output with optional paging and stop keys.
#pragma once

#include <cstdint>
#include <string_view>

struct DisplayFileState {
  bool DisplayActive = false;     // a display is in progress; a call made now is nested
  std::uint8_t DisplayPaging = 0; // the Paging value of the last call
  int Depth = 0;                  // calls in progress, the outermost one counted as 1
};

extern DisplayFileState Display;

// Nesting is cut off below this many calls in progress: a file that shows
// itself (or two that show each other) would otherwise never end.
constexpr int kMaxDisplayDepth = 8;

void ResetDisplayFile();

// Results of DisplayFile besides a key.
namespace display_result {
constexpr std::uint8_t kShown = 0;     // shown to its end, or the call was nested
constexpr std::uint8_t kNotFound = 1;  // no file found (or nested too deep)
constexpr std::uint8_t kNo = 2;        // the caller answered no at the paging prompt
}  // namespace display_result

// Shows the display file ScreenName (no extension: the variant is chosen and
// searched for; a name with "\", "/" or "." is opened as given). Keys are the
// stop keys, Paging 0 shows without the paging prompt. Returns a
// display_result, or the key that stopped the display or that the caller
// typed during it (calls that are not nested only).
std::uint8_t DisplayFile(std::string_view ScreenName, std::string_view Keys, std::uint8_t Paging);
