// Asking the caller's terminal whether it shows UTF-8.
#include "kit/session/charset_probe.h"

#include <cmath>
#include <optional>
#include <string>

#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "kit/services/log.h"
#include "kit/session/key_input.h"
#include "kit/term/caller_run.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "platform/host.h"
#include "util/ticks.h"

namespace {

constexpr std::size_t kReportBytes = 10;  // ESC [ row ; col R, at its longest that matters

// The test at the start of row kCharsetTestRow: ä (U+00E4) as its UTF-8
// bytes, which CP437 draws as ├ and ñ; the position asked for; the place
// blanked again (over both columns a CP437 terminal drew) and the cursor
// back at its start.
std::string TestBytes() {
  const std::string place = "\x1b[" + std::to_string(kCharsetTestRow) + ";1H";
  return place + "\xc3\xa4" + "\x1b[6n" + place + "  " + place;
}

}  // namespace

TerminalAnswer AskTerminalCharset() {
  const std::string test = TestBytes();
  KeyInput.cursorReport.reset();
  SendToCaller(test);
  Terminal.callerCursor = CallerCursor::kUnknown;  // the next move goes absolute
  FlushLinkOutput();
  // On a slow line the question and its answer take their time to travel.
  const std::uint32_t rate = LineBytesPerSecond();
  const double travelMs = rate != 0 ? static_cast<double>(test.size() + kReportBytes) * 1000.0 / rate : 0;
  host::Clock& clock = host::CurrentClock();
  const double end = clock.TickTime() + (kCharsetAnswerMs + travelMs) * kTicksPerSecond / 1000.0;
  for (;;) {
    // What has come is taken at once: keys typed before the report are
    // queued as ever, the report itself is noted by the decoding.
    do {
      DoorKeyPressed();
    } while (!KeyInput.cursorReport && CharWaiting() && KeyInput.RemoteKeyQueue.size() < kKeyQueueFeedLimit);
    if (KeyInput.cursorReport) break;
    const double left = end - clock.TickTime();
    if (left <= 0) return TerminalAnswer::kNone;
    ReleaseTimeSlice(static_cast<unsigned>(std::ceil(left * 1000.0 / kTicksPerSecond)));
  }
  const CursorReport r = *KeyInput.cursorReport;
  if (r.row != kCharsetTestRow) return TerminalAnswer::kNone;  // the place was not taken
  if (r.col == 2) return TerminalAnswer::kUtf8;
  if (r.col == 3 || r.col == 4) return TerminalAnswer::kNotUtf8;
  return TerminalAnswer::kNone;
}

void FindCallerCharset() {
  if (Session.LocalMode || !Terminal.AnsiMode || Terminal.AvatarMode || !LinkCharsetUnsaid()) return;
  if (AskTerminalCharset() != TerminalAnswer::kUtf8) return;
  SetLinkUtf8(true);
  WriteLog("The caller's terminal shows UTF-8: the link carries UTF-8.");
}
