// Drawing the list, its indicator and its decorations.
#include "door/list_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/config.h"
#include "door/door_text.h"
#include "door/user_file.h"
#include "kit/core/console.h"
#include "kit/session/key_input.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "platform/host.h"
#include "util/ticks.h"

namespace {

constexpr int kFirstRow = 9, kLastRow = 19, kRowWidth = 56;

struct BarCell {
  int row;
  std::uint8_t colour;
};

// One frame of the side-bar light: its cells, whether it waits 60 ms, and
// how many key checks follow.
struct BarFrame {
  std::array<BarCell, 4> cells;
  int count;
  bool wait;
  int checks;
};

constexpr std::array<BarFrame, 11> kBarFrames{{
    {{{{16, 7}}}, 1, true, 1},
    {{{{15, 7}, {16, 15}}}, 2, true, 1},
    {{{{14, 7}, {15, 15}, {16, 7}}}, 3, true, 1},
    {{{{13, 7}, {14, 15}, {15, 7}, {16, 8}}}, 4, true, 1},
    {{{{12, 7}, {13, 15}, {14, 7}, {15, 8}}}, 4, true, 1},
    {{{{11, 7}, {12, 15}, {13, 7}, {14, 8}}}, 4, true, 1},
    {{{{10, 7}, {11, 15}, {12, 7}, {13, 8}}}, 4, true, 1},
    {{{{9, 7}, {10, 15}, {11, 7}, {12, 8}}}, 4, true, 1},
    {{{{9, 15}, {10, 7}, {11, 8}}}, 3, true, 1},
    {{{{9, 7}, {10, 8}}}, 2, false, 1},
    {{{{9, 8}}}, 1, true, 2},
}};

struct TitleStep {
  std::uint8_t colour;
  unsigned waitMs;
  int checksAfter;  // key checks after the wait
};

constexpr std::array<TitleStep, 5> kTitleSteps{{
    {8, 100, 0}, {7, 100, 0}, {15, 200, 0}, {7, 100, 0}, {8, 100, 2},
}};

constexpr const char* kTitle = "L  -=-   I   -=-   S  -=-   T";

void BarChar(int x, int y, std::uint8_t colour) {
  DoorGotoXY(x, y);
  DoorTextColor(colour);
  WriteText("\xb3");
}

// A frame's cells a colour at a time (in the order the colours first
// appear), so that each colour is sent once, and each row's two cells
// together, the second a short move along the row from the first: the
// same cells light as drawn one by one, in fewer bytes (69 at most). Each row is a part of its own: partDone runs
// before every part but the first and ends the frame when it says a key
// came. True when the frame was drawn whole.
template <class PartDone>
bool DrawBarFrame(const BarFrame& f, PartDone partDone) {
  bool drawn[4] = {};
  bool first = true;
  for (int i = 0; i < f.count; ++i) {
    if (drawn[i]) continue;
    const std::uint8_t colour = f.cells[i].colour;
    for (int j = i; j < f.count; ++j) {
      if (drawn[j] || f.cells[j].colour != colour) continue;
      if (!first && partDone()) return false;
      first = false;
      for (int x : {3, 61}) BarChar(x, f.cells[j].row, colour);
      drawn[j] = true;
    }
  }
  return true;
}

// Paces an animation to the caller's line. A frame is drawn only when the
// line has taken what was sent before it: less than a frame still queued, by
// the connection's count and by the line's speed. Otherwise the frame is
// dropped, and the animation goes on with the next frame when its time
// comes; what the line's speed says it still carries is waited out at once,
// in one wait. The frames together take at most half the line's byte rate
// from the drop file: after a frame of n bytes the next one waits until n
// bytes at that rate have passed. On a slow line a frame goes in parts, so
// that a key never waits behind a whole frame. Every wait gives way to a
// key. A local session has no line and nothing to pace.
class FramePacer {
 public:
  FramePacer() : lineRate_(LineBytesPerSecond()), capRate_(lineRate_ / 2.0) {}

  // Waits until the line and the byte rate allow the next frame; true when
  // a key came meanwhile. A tenth of a second's bytes may run ahead of the
  // rate, so that a frame without a wait of its own follows the one before
  // at once.
  bool KeyBeforeNextFrame() {
    if (lineRate_ == 0) return false;
    for (;;) {
      Repay();
      double ms = 0;
      if (debt_ > capRate_ / 10.0) ms = (debt_ - capRate_ / 10.0) * 1000.0 / capRate_;
      const std::size_t backlog = LineBacklog(), room = FrameRoom();
      if (backlog >= room) ms = std::max(ms, static_cast<double>(backlog - room + 1) * 1000.0 / lineRate_);
      if (ms <= 0) return false;
      if (DoorDelayUntilKey(static_cast<unsigned>(std::max(ms, static_cast<double>(kTickMs))))) return true;
    }
  }

  // Draws the frame unless the line still holds the one before. What the
  // driver holds is handed on first: the answer to a key goes out now. On a
  // line too slow to carry the largest frame (kMaxFrameBytes) within
  // kWholeFrameMs, below 40000 baud, the frame
  // goes in parts, each handed to the line once it has carried the one
  // before, so that a key waits behind one part at most; a key that comes
  // meanwhile ends the frame there. False when a key ended it.
  template <class Draw>
  bool Frame(Draw draw) {
    FlushLinkOutput();
    if (std::max(LinkQueuedOutput(), LineBacklog()) >= FrameRoom()) return true;  // dropped
    const std::uint32_t before = RemoteLink.bytesSent;
    charged_ = before;
    looksLeft_ = 5;
    const bool whole = draw([this] {
      if (!inParts_) return false;
      Charge();
      return KeyBeforePartTaken();
    });
    lastFrame_ = RemoteLink.bytesSent - before;
    Charge();
    return whole;
  }

 private:
  static constexpr std::uint32_t kMaxFrameBytes = 80, kWholeFrameMs = 20;

  // Hands what is drawn to the line and waits until the line has carried
  // it, by its speed, and the connection holds no more than 10 ms of it;
  // true when a key came meanwhile. The connection's count is looked at
  // every 10 ms (a socket pair's counts what its buffers take, far more
  // than the bytes), five times at most in a frame: for a caller who has
  // stopped reading the rest of the frame goes by the line's speed alone,
  // and no further frame is drawn while it is queued.
  bool KeyBeforePartTaken() {
    FlushLinkOutput();
    for (;;) {
      unsigned ms = 10;
      if (const std::size_t left = LineBacklog(); left > 0)
        ms = static_cast<unsigned>(std::ceil(static_cast<double>(left) * 1000.0 / lineRate_));
      else if (looksLeft_ == 0 || LinkQueuedOutput() <= lineRate_ / 100)
        return false;
      else
        --looksLeft_;
      if (DoorDelayExactUntilKey(ms)) return true;
    }
  }

  // Less than this may still be queued when a frame is drawn: one frame (the
  // last one drawn; before any, nothing at all).
  std::size_t FrameRoom() const { return std::max<std::size_t>(lastFrame_, 1); }

  // The frame's bytes sent since the last charge go on the debt, each part
  // as it is sent, so that the time the line takes for the rest of the frame
  // pays for them.
  void Charge() {
    Repay();
    debt_ += static_cast<double>(RemoteLink.bytesSent - charged_);
    charged_ = RemoteLink.bytesSent;
  }

  // The time since the last look pays for bytes at the cap's rate; unused
  // time is not saved up.
  void Repay() {
    const std::uint32_t now = host::CurrentClock().Ticks();
    if (capRate_ > 0 && now > since_) debt_ = std::max(0.0, debt_ - (now - since_) * capRate_ / kTicksPerSecond);
    since_ = now;
  }

  std::uint32_t lineRate_;   // the line's bytes a second; 0: a local session
  double capRate_;           // half of it
  double debt_ = 0;          // bytes sent that the cap has not paid for yet
  std::uint32_t since_ = host::CurrentClock().Ticks();
  std::size_t lastFrame_ = 0;  // bytes of the last frame drawn
  std::uint32_t charged_ = 0;  // RemoteLink.bytesSent when the debt last took the frame's bytes
  int looksLeft_ = 0;          // at the connection's count, for the frame's parts
  bool inParts_ = lineRate_ != 0 && lineRate_ < kMaxFrameBytes * 1000 / kWholeFrameMs;
};

}  // namespace

void DrawListRow(int slot, int row) {
  UserView u = Slot(slot);
  DoorGotoXY(5, row);
  WriteField(ShowHandles() ? u.Handle() : u.Name());
  DoorGotoXY(24, row);
  WriteField(u.Location());
  DoorGotoXY(50, row);
  WriteText(Decimal(u.Uploads()));
  DoorGotoXY(56, row);
  WriteText(Decimal(u.Downloads()));
}

void DrawPage() {
  DoorGotoXY(44, 20);
  DoorTextColor(8);
  WriteText("-= ");
  DoorTextColor(3);
  WriteText("PaGE [" + Decimal(UserList.CurrentPage) + "/" + Decimal(UserList.PageCount) + "]");
  DoorTextColor(8);
  WriteText(" =-");
  WriteText("\xc4-");
  for (int slot = 1; slot <= kPageSlots; ++slot) {
    int row = slot + kFirstRow - 1;
    DoorTextColor(8);
    BlankAt(5, row, kRowWidth);
    if (SlotEmpty(slot)) {
      for (int r = row; r <= kLastRow; ++r) BlankAt(5, r, kRowWidth);
      return;
    }
    DoorTextColor(static_cast<std::uint8_t>(DoorConfig.ListColour & 0xFF));
    DrawListRow(slot, row);
    DoorTextColor(15);
  }
}

void DrawFooter() {
  DoorTextColor(8);
  DoorGotoXY(2, 21);
  WriteText(
      "\xb0\xb0     \xb0 \xb0\xb0     \xb0\xb0\xb0     \xb0 \xb0\xb0     \xb0 \xb0\xb0     "
      "\xb0\xb0    \xb0\xb0     \xb0\xb0\xb0  \xb0\xb0\xb0\xb0\xb0\xb0   \xb0\xb0\xb0     \xb0");
}

void DrawSideBars() {
  // A cell already at rest (the bar character in dark grey) is left as it
  // is: after an animation only the few lit cells go back, so that the answer
  // to the key that stopped it does not wait behind all sixteen on a slow
  // line. Both screens show the same cells.
  for (int x : {3, 61})
    for (int y = 9; y <= 16; ++y) {
      const std::uint8_t* cell = console::CellAt(x - 1, y - 1);
      if (cell[0] == 0xB3 && cell[1] == 8) continue;
      BarChar(x, y, 8);
    }
}

// Both animations give way to a key as soon as it comes: a key that comes
// during a wait ends the wait, and no frame is drawn once a key waits after
// the first frame.
bool AnimateSideBars() {
  FramePacer pacer;
  bool first = true;
  for (;;) {
    for (const BarFrame& f : kBarFrames) {
      if (!first && pacer.KeyBeforeNextFrame()) return true;
      first = false;
      if (!pacer.Frame([&f](auto partDone) { return DrawBarFrame(f, partDone); })) return true;
      if (f.wait && DoorDelayUntilKey(60)) return true;
      for (int i = 0; i < f.checks; ++i)
        if (DoorKeyPressed()) return true;
    }
  }
}

bool AnimateTitle() {
  FramePacer pacer;
  bool first = true;
  for (;;) {
    for (const TitleStep& s : kTitleSteps) {
      if (!first && (DoorKeyPressed() || pacer.KeyBeforeNextFrame())) return true;
      first = false;
      // The title in two parts, its halves.
      const bool whole = pacer.Frame([&s](auto partDone) {
        const std::string_view title = kTitle;
        DoorTextColor(s.colour);
        DoorGotoXY(10, 7);
        WriteText(title.substr(0, 15));
        if (partDone()) return false;
        WriteText(title.substr(15));
        return true;
      });
      if (!whole) return true;
      if (DoorKeyPressed()) return true;
      if (DoorDelayUntilKey(s.waitMs)) return true;
      for (int i = 0; i < s.checksAfter; ++i)
        if (DoorKeyPressed()) return true;
    }
  }
}

void ReloadPage() {
  std::int32_t p = UserList.CurrentPage;
  LoadPage(kPageSlots * p - kPageSlots, kPageSlots * p - 1);
  DrawPage();
  ClearPage();
}
