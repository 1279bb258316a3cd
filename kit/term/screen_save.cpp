// Screen region save and restore: header and cells in one block.
#include "kit/term/screen_save.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kit/core/board_images.h"
#include "kit/core/console.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/term_hooks.h"

namespace ss = screen_save;

ScreenSave SaveScreenRegion(std::uint8_t left, std::uint8_t top, std::uint8_t width,
                            std::uint8_t height) {
  // A region starting off the screen holds no cells; one reaching past an
  // edge is cut there, so the copy never leaves the video buffer.
  int w = 0, h = 0;
  if (left >= 1 && left <= kScreenCols && top >= 1 && top <= kScreenRows) {
    w = std::min<int>(width, kScreenCols - left + 1);
    h = std::min<int>(height, kScreenRows - top + 1);
  }
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 2;
  ScreenSave s;
  try {
    s.resize(ss::kHeaderSize + rowBytes * static_cast<std::size_t>(h));
  } catch (const std::bad_alloc&) {
    return {};  // no save: the restore then leaves the screen as it finds it
  }
  s[ss::kLeft] = left;
  s[ss::kTop] = top;
  s[ss::kCursorX] = static_cast<std::uint8_t>(console::WhereX());
  s[ss::kCursorY] = static_cast<std::uint8_t>(console::WhereY());
  s[ss::kWidth] = static_cast<std::uint8_t>(w);
  s[ss::kHeight] = static_cast<std::uint8_t>(h);
  s[ss::kAttr] = Terminal.RemoteAttr;
  s[ss::kPage] = ExitInfo.StatusPage();
  for (int i = 0; i < h; ++i)
    std::memcpy(s.data() + ss::kHeaderSize + static_cast<std::size_t>(i) * rowBytes,
                console::CellAt(left - 1, top - 1 + i), rowBytes);
  return s;
}

void RestoreScreenRegion(ScreenSave&& save) {
  const ScreenSave s = std::move(save);  // freed on return, whatever happens
  if (s.size() < ss::kHeaderSize) return;
  const int left = s[ss::kLeft], top = s[ss::kTop];
  const int w = s[ss::kWidth], h = s[ss::kHeight];
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 2;
  if (s.size() != ss::kHeaderSize + rowBytes * static_cast<std::size_t>(h)) return;
  if (w > 0 && h > 0 && (left < 1 || top < 1 || left + w - 1 > kScreenCols ||
                         top + h - 1 > kScreenRows))
    return;

  const int x = s[ss::kCursorX], y = s[ss::kCursorY];
  // The whole screen also brings back the bar page that showed (page 10:
  // the bar off, all 25 rows the door's), with the door's window to match.
  // Page 0 means no bar was ever set up and there is nothing to bring back.
  const std::uint8_t page = s[ss::kPage];
  const bool whole = w + h == kScreenCols + kScreenRows && page >= 1 && page <= 10;
  // Switching the bar off blanks rows 24-25, so that comes before the
  // cells, which hold what the door had there.
  if (whole && page == 10) TermHooks.ShowStatusBar(20);

  console::GotoXY(x, y);
  console::SetTextAttr(s[ss::kAttr]);
  Terminal.RemoteAttr = s[ss::kAttr];
  for (int i = 0; i < h; ++i)
    std::memcpy(console::CellAt(left - 1, top - 1 + i),
                s.data() + ss::kHeaderSize + static_cast<std::size_t>(i) * rowBytes, rowBytes);
  console::MarkDirty();

  if (whole) {
    if (page != 10) TermHooks.ShowStatusBar(static_cast<std::uint8_t>(page + 10));  // drawn afresh
    console::GotoXY(x, y);  // again: the window may have changed under the first move
  }
}
