// The status bar: drawing a page and switching the door's window.
#include "kit/session/status_bar.h"

#include "kit/services/ra_config.h"
#include "kit/session/drop_files.h"
#include "kit/term/console.h"
#include "util/text.h"

StatusBarState StatusBar;

void ResetStatusBar() { StatusBar = StatusBarState{}; }

std::uint8_t StatusBarAttr() {
  return static_cast<std::uint8_t>(ConfigRa.StatusBarFore() + 16 * ConfigRa.StatusBarBack());
}

std::uint8_t ChatMarkAttr() {
  return static_cast<std::uint8_t>(ConfigRa.ChatMarkFore() + 16 * ConfigRa.ChatMarkBack() + 128);
}

void BuildStatusLines(std::uint8_t page, PString<80>& line1, PString<80>& line2) {
  line1.clear();
  line2.clear();
  if (page == 9) {
    line1 = StatusBar.HelpLine1;
    line2 = StatusBar.HelpLine2;
  }
}

void ShowStatusBar(std::uint8_t n) {
  const std::uint8_t current = ExitInfo.StatusPage();
  if (n == current) return;
  if (n > 10) n = static_cast<std::uint8_t>(n - 10);
  if (n == 0 || n > 10) return;
  PString<80> line1, line2;
  BuildStatusLines(n, line1, line2);
  const std::uint8_t saved = console::TextAttr();
  console::SetTextAttr(n == 10 ? 7 : StatusBarAttr());
  if (!(n == 10 && current == 10)) {
    FastWrite(0, 23, PadRight(line1, 80));
    FastWrite(0, 24, PadRight(line2, 80));
  }
  if (n == 1 && ExitInfo.WantsChat() != 0) {
    console::SetTextAttr(ChatMarkAttr());
    FastWrite(56, 24, "[WANTS CHAT]");
  }
  console::SetTextAttr(saved);
  // The door's window: 25 rows without a bar, 23 with one.
  int x = Console.cursorX, y = Console.cursorY;
  if (n == 10) {
    console::Window(1, 1, kScreenCols, kScreenRows);
  } else {
    if (y > 23) y = 23;
    console::Window(1, 1, kScreenCols, 23);
  }
  console::GotoXY(x, y);
  ExitInfo.SetStatusPage(n);
}

std::uint8_t CallerAge() { return 0; }
