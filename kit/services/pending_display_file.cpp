// Weak stand-ins for the display files, whose implementation is being
// written alongside; removed when it is in the tree.
#include "kit/services/display_file.h"

__attribute__((weak)) DisplayFileState Display;

__attribute__((weak)) void ResetDisplayFile() { Display = DisplayFileState{}; }

__attribute__((weak)) std::uint8_t DisplayFile(std::string_view, std::string_view,
                                               std::uint8_t Paging) {
  Display.DisplayPaging = Paging;
  return display_result::kNotFound;
}
