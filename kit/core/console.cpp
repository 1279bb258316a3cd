// The local console's operations over the cell buffer.
#include "kit/core/console.h"

#include <algorithm>
#include <cstring>

#include "kit/core/runtime.h"
#include "kit/core/wait.h"
#include "platform/host.h"

// Keeps an 80x25 text screen in memory, draws into it and passes it to the host screen on demand.
// The drawing operations share the one Console state: they work inside its active window, use its
// current attribute and mark it dirty. Present clears that mark as it sends the buffer, so an
// unchanged screen is not sent again. Cursor and window are held in 1-based screen coordinates
// while CellAt counts from 0, hence the subtractions of 1.
ConsoleState Console;

namespace console {
namespace {

// Presents at most this often (in ticks) unless forced: about 18 a second.
constexpr std::uint32_t kPresentEveryTicks = 1;

void FillRow(int row, int left, int right, std::uint8_t attr) {
  for (int x = left; x <= right; ++x) {
    std::uint8_t* c = CellAt(x - 1, row - 1);
    c[0] = ' ';
    c[1] = attr;
  }
}

void CopyRow(int from, int to, int left, int right) {
  std::memmove(CellAt(left - 1, to - 1), CellAt(left - 1, from - 1),
               static_cast<std::size_t>(right - left + 1) * 2);
}

// Scrolls rows top..bottom of the window up one row; the new row is blank.
void ScrollUp(int top, int bottom) {
  const ConsoleWindow& w = Console.window;
  // Going from top to bottom copies each row up before it is itself overwritten. With top equal to
  // bottom nothing is copied and the row is just blanked.
  for (int r = top; r < bottom; ++r) CopyRow(r + 1, r, w.left, w.right);
  FillRow(bottom, w.left, w.right, Console.attr);
}

void LineFeed() {
  // The column stays as it is, and on the window's last row the text moves instead of the cursor.
  // Setting dirty is left to the caller.
  if (Console.cursorY < Console.window.bottom)
    ++Console.cursorY;
  else
    ScrollUp(Console.window.top, Console.window.bottom);
}

}  // namespace

void Reset() {
  for (int i = 0; i < kScreenBytes; i += 2) {
    Console.cells[i] = ' ';
    Console.cells[i + 1] = 7;
  }
  Console.window = ConsoleWindow{};
  Console.cursorX = Console.cursorY = 1;
  Console.attr = 7;
  Console.directWrites = Console.snowCheck = false;
  Console.dirty = true;
  Console.lastPresentTick = 0;
}

void Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows) return;
  if (right < left || bottom < top) return;
  Console.window = ConsoleWindow{left, top, right, bottom};
  Console.cursorX = left;
  Console.cursorY = top;
}

ConsoleWindow GetWindow() { return Console.window; }

void SetWindow(const ConsoleWindow& w) {
  if (w.left < 1 || w.top < 1 || w.right > kScreenCols || w.bottom > kScreenRows) return;
  if (w.right < w.left || w.bottom < w.top) return;
  Console.window = w;
  // Unlike Window, which homes the cursor, this leaves it in place if the new bounds allow and
  // otherwise moves it to the nearest edge.
  Console.cursorX = std::clamp(Console.cursorX, w.left, w.right);
  Console.cursorY = std::clamp(Console.cursorY, w.top, w.bottom);
}

void GotoXY(int x, int y) {
  const ConsoleWindow& w = Console.window;
  int sx = w.left + x - 1, sy = w.top + y - 1;
  if (x < 1 || y < 1 || sx > w.right || sy > w.bottom) return;
  Console.cursorX = sx;
  Console.cursorY = sy;
}

int WhereX() { return Console.cursorX - Console.window.left + 1; }
int WhereY() { return Console.cursorY - Console.window.top + 1; }

std::uint8_t TextAttr() { return Console.attr; }
void SetTextAttr(std::uint8_t a) { Console.attr = a; }

void TextColor(int c) {
  // The mask drops bit 7 as well as the old colour, so it is set again only for c above 15: from
  // attribute 0x17, c = 20 gives 0x10 | 0x04 | 0x80 = 0x94.
  std::uint8_t a = static_cast<std::uint8_t>((Console.attr & 0x70) | (c & 0x0F));
  if (c > 15) a |= 0x80;
  Console.attr = a;
}

void TextBackground(int c) {
  Console.attr = static_cast<std::uint8_t>((Console.attr & 0x8F) | ((c & 0x07) << 4));
}

void LowVideo() { Console.attr &= static_cast<std::uint8_t>(~0x08); }
void HighVideo() { Console.attr |= 0x08; }

void ClrScr() {
  const ConsoleWindow& w = Console.window;
  for (int r = w.top; r <= w.bottom; ++r) FillRow(r, w.left, w.right, Console.attr);
  Console.cursorX = w.left;
  Console.cursorY = w.top;
  Console.dirty = true;
}

void ClrEol() {
  FillRow(Console.cursorY, Console.cursorX, Console.window.right, Console.attr);
  Console.dirty = true;
}

void InsLine() {
  const ConsoleWindow& w = Console.window;
  // Runs from the bottom up, since going down from the cursor would copy one row over all those
  // below it.
  for (int r = w.bottom; r > Console.cursorY; --r) CopyRow(r - 1, r, w.left, w.right);
  FillRow(Console.cursorY, w.left, w.right, Console.attr);
  Console.dirty = true;
}

void DelLine() {
  ScrollUp(Console.cursorY, Console.window.bottom);
  Console.dirty = true;
}

void WriteChar(char ch) {
  auto c = static_cast<std::uint8_t>(ch);
  ConsoleWindow& w = Console.window;
  switch (c) {
    case 7:  // BEL
      host::CurrentScreen().Beep();
      return;
    case 8:  // BS
      if (Console.cursorX > w.left) --Console.cursorX;
      return;
    case 13:  // CR
      Console.cursorX = w.left;
      return;
    case 10:  // LF
      LineFeed();
      Console.dirty = true;
      return;
    default:
      break;
  }
  std::uint8_t* cell = CellAt(Console.cursorX - 1, Console.cursorY - 1);
  cell[0] = c;
  cell[1] = Console.attr;
  Console.dirty = true;
  if (Console.cursorX < w.right) {
    ++Console.cursorX;
  } else {
    Console.cursorX = w.left;
    LineFeed();
  }
}

void Write(std::string_view s) {
  for (char c : s) WriteChar(c);
}

void WriteGlyphs(const char* s, std::size_t n) {
  if (n == 0) return;
  const ConsoleWindow& w = Console.window;
  const std::uint8_t attr = Console.attr;
  Console.dirty = true;
  while (n > 0) {
    // What fits on the cursor's row of the window goes in one loop.
    const int left = w.right - Console.cursorX + 1;
    // Counting at least one cell keeps the loop moving even with the cursor right of the window.
    std::size_t room = left > 0 ? static_cast<std::size_t>(left) : 1;
    std::size_t k = std::min(n, room);
    std::uint8_t* cell = CellAt(Console.cursorX - 1, Console.cursorY - 1);
    for (std::size_t i = 0; i < k; ++i) {
      cell[2 * i] = static_cast<std::uint8_t>(s[i]);
      cell[2 * i + 1] = attr;
    }
    s += k;
    n -= k;
    // A run that just fills the row wraps at once, as in WriteChar: from column 79 of a full
    // window, three bytes put two on this row and one in column 1 of the next, leaving the cursor
    // in column 2.
    if (k < room) {
      Console.cursorX += static_cast<int>(k);
    } else {
      Console.cursorX = w.left;
      LineFeed();
    }
  }
}

std::uint8_t* Cells() { return Console.cells.data(); }

std::uint8_t* CellAt(int col0, int row0) {
  // A position off the screen lands on the nearest edge cell, so the pointer is always inside the
  // buffer; (79, 24) gives 24 * 160 + 158 = 3998, the last cell.
  col0 = std::clamp(col0, 0, kScreenCols - 1);
  row0 = std::clamp(row0, 0, kScreenRows - 1);
  return Console.cells.data() + row0 * kScreenCols * 2 + col0 * 2;
}

void MarkDirty() { Console.dirty = true; }

bool KeyPressed() {
  Present();
  return host::CurrentKeyboard().KeyWaiting();
}

char ReadKey() {
  while (!host::CurrentKeyboard().KeyWaiting()) {
    // Forced, so that what was drawn just before the wait is shown whatever the tick.
    Present(true);
    ReleaseTimeSlice();
  }
  return static_cast<char>(host::CurrentKeyboard().ReadKey());
}

void Delay(unsigned ms) {
  Present(true);
  host::CurrentClock().SleepMs(ms);
}

void NoSound() {}

void Present(bool force) {
  if (!Console.dirty) return;
  std::uint32_t now = host::CurrentClock().Ticks();
  // The unsigned difference stays right when the tick counter wraps. Returning here leaves dirty
  // set, so a later call still sends the change.
  if (!force && now - Console.lastPresentTick < kPresentEveryTicks) return;
  Console.lastPresentTick = now;
  Console.dirty = false;
  host::CurrentScreen().Present(Console.cells.data(), Console.cursorX, Console.cursorY);
}

}  // namespace console

void FastWrite(int col0, int row0, std::string_view text) {
  if (row0 > kScreenRows - 1) RunError(255);
  if (row0 < 0 || col0 < 0 || col0 >= kScreenCols) return;  // outside every caller's use
  // From column 78 at most 2 bytes are written; uncut text would run on into the next row's cells.
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(kScreenCols - col0));
  std::uint8_t* cell = console::CellAt(col0, row0);
  const std::uint8_t attr = console::TextAttr();
  for (std::size_t i = 0; i < n; ++i) {
    cell[2 * i] = static_cast<std::uint8_t>(text[i]);
    cell[2 * i + 1] = attr;
  }
  console::MarkDirty();
}
