// The session clock.
#include "kit/session/session_clock.h"

#include <algorithm>
#include <iostream>

#include "kit/core/console.h"
#include "kit/core/date_time.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "kit/services/language.h"
#include "kit/services/log.h"
#include "kit/session/drop_files.h"
#include "kit/session/exit_handler.h"
#include "kit/session/status_bar.h"
#include "kit/term/link.h"
#include "platform/host.h"
#include "util/text.h"
#include "util/ticks.h"

SessionClockState SessionClock;

void ResetSessionClock() { SessionClock = SessionClockState{}; }

namespace {

// Marks a minute deduction in progress for as long as it runs, also when it
// ends the program by a throw.
struct DeductionGuard {
  DeductionGuard() { SessionClock.deducting = true; }
  ~DeductionGuard() { SessionClock.deducting = false; }
  DeductionGuard(const DeductionGuard&) = delete;
  DeductionGuard& operator=(const DeductionGuard&) = delete;
};

// The status bar's time fields, rewritten in place between full redraws.
void QuickRefresh() {
  const std::uint8_t page = ExitInfo.StatusPage();
  std::uint8_t saved = console::TextAttr();
  if (page == 1) {
    bool chat = ExitInfo.WantsChat() != 0;
    if (ExitInfo.TimeLimit() != SessionClock.ShownTimeLeft || chat != SessionClock.ShownWantChat) {
      console::SetTextAttr(StatusBarAttr());
      FastWrite(22, 24, PadRight(NumToStr(ExitInfo.TimeLimit()) + " mins ", 10));
      if (chat) {
        console::SetTextAttr(ChatMarkAttr());
        FastWrite(56, 24, "[WANTS CHAT]");
      }
      SessionClock.ShownTimeLeft = ExitInfo.TimeLimit();
      SessionClock.ShownWantChat = chat;
    }
  } else if (page == 4) {
    std::uint32_t now = host::CurrentClock().Ticks();
    if (now < SessionClock.ShownClockTick || now > SessionClock.ShownClockTick + kTicksPerMinute) {
      SessionClock.ShownClockTick = now;
      console::SetTextAttr(StatusBarAttr());
      FastWrite(67, 23, "[Time:" + TimeString() + "]");
    }
  }
  console::SetTextAttr(saved);
}

}  // namespace

void CountTicks() {
  std::uint32_t now = host::CurrentClock().Ticks();
  auto sNow = static_cast<std::int32_t>(now);
  auto sLast = static_cast<std::int32_t>(SessionClock.LastTick);
  if (sNow > sLast && sLast > 0) {
    auto delta = static_cast<std::uint16_t>(now - SessionClock.LastTick);
    SessionClock.CountedTicks = static_cast<std::uint16_t>(SessionClock.CountedTicks + delta);
    if (!SessionClock.TimeFrozen)
      SessionClock.TimeTicks = static_cast<std::uint16_t>(SessionClock.TimeTicks + delta);
  }
  SessionClock.LastTick = now;
}

void SessionTick() {
  // Once the exit handler runs the session is ending already: the key polls
  // of its messages (the link is released by then) end nothing.
  if (KitExit.HandlerRunning) return;
  CheckSignals();  // SIGHUP, SIGTERM and SIGINT end the session here
  CountTicks();
  if (!Session.LocalMode && !CarrierPresent()) {
    WriteLog("Carrier lost.");
    Halt(0);
  }
  // The minute handler's output polls keys and so comes back here; the
  // counters of a minute are updated before the handler runs, and a nested
  // step leaves deducting to the outer one, so no minute is charged twice.
  // The time left never goes below 0: the session ends when it reaches 0.
  if (!SessionClock.deducting) {
    DeductionGuard guard;
    while (SessionClock.TimeTicks >= kTicksPerMinute) {
      SessionClock.TimeTicks = static_cast<std::uint16_t>(SessionClock.TimeTicks - kTicksPerMinute);
      std::uint16_t left = ExitInfo.TimeLimit();
      if (left > 0) --left;
      ExitInfo.SetTimeLimit(left);
      auto user = ExitInfo.User();
      user.SetMinutesUsed(static_cast<std::int16_t>(user.MinutesUsed() + 1));
      const bool ending = left == 0 || left > 60000;
      if (ending) LimitEndingOutput();  // the handler's last words get a bounded time
      if (SessionClock.MinuteHandler) SessionClock.MinuteHandler(left);
      ShowStatusBar(static_cast<std::uint8_t>(ExitInfo.StatusPage() + 10));
      if (ending) Halt(0);
    }
  }
  QuickRefresh();
}

std::uint32_t SessionClockDeadline() {
  if (!Session.KitActive || SessionClock.LastTick == 0) return kNoDeadline;
  std::uint32_t due = kNoDeadline;
  if (!SessionClock.TimeFrozen) {
    const std::uint16_t ticks = SessionClock.TimeTicks;
    due = SessionClock.LastTick + (ticks >= kTicksPerMinute ? 0u : kTicksPerMinute - ticks);
  }
  // QuickRefresh rewrites the page-4 clock once more than a minute of ticks
  // has passed since it last did.
  if (ExitInfo.StatusPage() == 4)
    due = std::min(due, SessionClock.ShownClockTick + kTicksPerMinute + 1u);
  return due;
}

void RestartClockFromNow() { SessionClock.LastTick = host::CurrentClock().Ticks(); }

void InitSessionClock() { AddDeadlineSource(SessionClockDeadline); }

void DefaultMinuteHandler(std::uint16_t minutesLeft) {
  if (minutesLeft >= 1 && minutesLeft <= 3) {
    std::cout << LangText(65) << ' ' << NumToStr(minutesLeft) << ' ' << LangText(40) << "!\x07\r\n"
              << std::flush;
  } else if (minutesLeft == 0) {
    std::cout << LangText(64) << "\r\n" << std::flush;
    WaitOutputSent();
  }
}
