// The local console: the sysop's 80x25 text screen and keyboard.
//
// The screen is a cell buffer (character and attribute per cell, 160 bytes a
// row), the kit's video memory. Coordinates of the console operations are
// 1-based and, for GotoXY/WhereX/WhereY, relative to the active window. The
// buffer is handed to the host screen (a terminal, or nothing when headless)
// by Present, batched so drawing never slows the door.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenCols * kScreenRows * 2;

struct ConsoleWindow {
  int left = 1, top = 1, right = kScreenCols, bottom = kScreenRows;  // screen coordinates
};

struct ConsoleState {
  std::array<std::uint8_t, kScreenBytes> cells{};  // the video buffer
  ConsoleWindow window;                            // active window
  int cursorX = 1, cursorY = 1;                    // cursor, screen coordinates
  std::uint8_t attr = 7;                           // current text attribute
  bool directWrites = false;                       // CONFIG.RA switches, kept for
  bool snowCheck = false;                          //   completeness; no effect here
  bool dirty = true;                               // cells changed since Present
  std::uint32_t lastPresentTick = 0;               // tick of the last Present
};

extern ConsoleState Console;

namespace console {

// Blank screen in attribute 7, full window, cursor home.
void Reset();

void Window(int left, int top, int right, int bottom);  // invalid calls ignored
ConsoleWindow GetWindow();
void SetWindow(const ConsoleWindow& w);  // puts back bounds read with GetWindow

void GotoXY(int x, int y);  // window-relative; ignored outside the window
int WhereX();               // window-relative cursor column
int WhereY();               // window-relative cursor row

std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t a);
void TextColor(int c);       // bits 0-3 := c mod 16; bit 7 when c > 15
void TextBackground(int c);  // bits 4-6 := c
void LowVideo();
void HighVideo();

void ClrScr();
void ClrEol();
void InsLine();
void DelLine();

// Writes one byte as the console does: BEL, BS, CR, LF act; anything else is
// drawn in the attribute, wrapping and scrolling inside the window.
void WriteChar(char c);
void Write(std::string_view s);
// WriteChar for each byte of a run in which every byte is 0x20 or above (no
// byte acts), in one pass.
void WriteGlyphs(const char* s, std::size_t n);

// Direct cell access, 0-based column and row, without moving the cursor.
std::uint8_t* Cells();
std::uint8_t* CellAt(int col0, int row0);
void MarkDirty();

// Keyboard and timing.
bool KeyPressed();
char ReadKey();  // waits; an extended key is 0, then its scan code
void Delay(unsigned ms);
void NoSound();

// Hands the buffer to the host screen when it changed; force skips the rate
// limit (used before every wait and at exit).
void Present(bool force = false);

}  // namespace console

// Writes text into the local screen's cells at 0-based (col0, row0) in the
// console's current attribute, without moving the cursor; the text is cut at
// column 80. A row above 24 is run-time error 255.
void FastWrite(int col0, int row0, std::string_view text);
