// The sysop's local terminal: the console's cell buffer drawn on a real
// terminal, its keys decoded into PC keys, and the exact screen capture.
//
// The terminal is drawn in UTF-8 with 16-colour SGR: a bright foreground as
// 90-97, the background from attribute bits 4-6 as 40-47, blink as 5. Only
// cells that changed since the last frame are drawn, each Present in one
// write. Keys arrive in raw mode and come out as PC key bytes: an extended
// key as 0 and its scan code, its terminal sequence looked up in the key
// table the caller's keys go through too (util/key_sequences.h). DEL (0x7F) reads as Backspace (8), since most
// terminals send DEL for the Backspace key; NUL (Ctrl-Space) reads as the
// PC's extended 0, 3. Ctrl-C arrives as the byte 3, as on the PC with break
// checking off.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

constexpr std::size_t kCellBytes = 4000;  // 80 x 25 cells, character then attribute

// When inFd and outFd are terminals: puts the input in raw mode, installs
// the terminal screen and keyboard, watches inFd, and arranges for the saved
// terminal mode to come back at exit and after a crash signal. Returns false
// and installs nothing (the door runs headless) when either is not a terminal
// or one is attached already.
bool AttachLocalTerminal(int inFd, int outFd);

// Puts the terminal mode back, leaves the cursor below the screen and puts
// the previous screen and keyboard back. Safe to call when not attached. A
// terminal on which nothing was drawn yet is given back untouched: only its
// mode is put back, nothing is written to it.
void DetachLocalTerminal();

bool LocalTerminalAttached();

// Whether inFd and outFd are both terminals, so that AttachLocalTerminal
// would take them.
bool LocalTerminalAvailable(int inFd, int outFd);

// The window size. The 80x25 screen is drawn whole on a terminal of at
// least that size; a smaller one gets the columns that fit and the rows that
// fit above its last row, which holds a one-line notice of the size needed.
// No row ever scrolls or runs into the next. The size is read at attaching
// and after SIGWINCH.
struct TerminalSize {
  int rows = 0, cols = 0;  // 0 when not attached; 80x25 when the terminal tells none
};
TerminalSize LocalTerminalSize();

// After SIGWINCH: reads the new size and, when it changed, draws the last
// screen again whole. True when it drew. Runs before every wait
// (ServiceLocalTerminalResizeHook) and in the monitor's loop.
bool ServiceLocalTerminalResize();
void ServiceLocalTerminalResizeHook();

// Around a program run: SuspendLocalTerminal gives the terminal back in its
// normal mode (as DetachLocalTerminal does) and remembers it;
// ResumeLocalTerminal attaches it again, and the next Present draws the
// whole screen. Both do nothing when there is nothing to suspend or resume.
void SuspendLocalTerminal();
void ResumeLocalTerminal();

// Screen capture to the file DOLK_SCREEN_FILE names: the 4000 cell bytes as a
// .BIN screen, on SIGUSR1 and at exit.
//
// Installs the SIGUSR1 handler (it only sets a flag), reads DOLK_SCREEN_FILE
// and writes a last capture from the cell source at exit. Works headless too.
// The kit serves the flag before every wait (ServiceCaptureRequest).
void InstallScreenCapture();
// Where the capture reads the cells when it runs from a wait or at exit.
void SetCellSource(const std::uint8_t* (*source)());
// Writes the capture from the cell source when SIGUSR1 asked for one.
void ServiceCaptureRequest();
// Writes the capture when SIGUSR1 asked for one since the last.
void ServiceScreenCapture(const std::uint8_t* cells);
// Writes the capture now (the exit path).
void WriteScreenCapture(const std::uint8_t* cells);

}  // namespace host
