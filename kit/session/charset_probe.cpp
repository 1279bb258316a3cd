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
  KeyInput.cursorReport.reset();
  SendToCaller(TestBytes());
  Terminal.callerCursor = CallerCursor::kUnknown;  // the next move goes absolute
  FlushLinkOutput();
  host::Clock& clock = host::CurrentClock();
  const double end = clock.TickTime() + kCharsetAnswerMs * kTicksPerSecond / 1000.0;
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
