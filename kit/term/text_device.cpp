// The door text device: standard output, its pieces and the stop keys.
#include "kit/term/text_device.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "kit/core/console.h"
#include "kit/core/session_state.h"
#include "kit/core/wait.h"
#include "kit/term/caller_run.h"
#include "kit/term/colour_codes.h"
#include "kit/term/link.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "kit/term/macro_codes.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/term_hooks.h"
#include "util/text.h"

TextDeviceState TextDevice;

namespace {

constexpr std::size_t kDeviceBufferSize = 128;

// The console's own channel (LocalOutput): the local screen only. A
// streambuf is the one way to stand behind std::cout, hence the class.
class ConsoleChannel final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) console::WriteChar(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) console::WriteChar(s[i]);
    return n;
  }
};

// The door text device. Every write operation is processed before it
// returns, from xsputn or overflow, never from the stream's flush at the end
// of a statement: processing may end the program (the throw of Halt), and
// only a throw from a write operation reaches the caller of the write.
class DoorDevice final : public std::streambuf {
 public:
  // Hands what the buffer holds to DeviceWriteBuffer as one piece.
  void ProcessBuffer() {
    if (fill_ == 0) return;
    // Copied aside and emptied first: writes made while the piece is
    // processed start with an empty buffer and are processed nested.
    std::array<char, kDeviceBufferSize> piece;
    std::size_t n = fill_;
    std::memcpy(piece.data(), buffer_.data(), n);
    fill_ = 0;
    DeviceWriteBuffer(std::string_view(piece.data(), n));
    if (Session.KitActive) TermHooks.KeyPressed();  // one poll per piece; the result is not used
  }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      Put(traits_type::to_char_type(c));
      ProcessBuffer();
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // The buffer fills in whole stretches; each full one is a piece.
    for (std::streamsize i = 0; i < n;) {
      const std::size_t k = std::min(static_cast<std::size_t>(n - i), kDeviceBufferSize - fill_);
      std::memcpy(buffer_.data() + fill_, s + i, k);
      fill_ += k;
      i += static_cast<std::streamsize>(k);
      if (fill_ == kDeviceBufferSize) ProcessBuffer();
    }
    ProcessBuffer();  // the end of the write
    return n;
  }
  int sync() override {
    ProcessBuffer();
    return 0;
  }

 private:
  void Put(char c) {
    buffer_[fill_++] = c;
    if (fill_ == kDeviceBufferSize) ProcessBuffer();
  }
  std::array<char, kDeviceBufferSize> buffer_{};
  std::size_t fill_ = 0;
};

// Never destroyed: std::cout may still be flushed during static destruction.
ConsoleChannel& LocalOutput() {
  static ConsoleChannel* channel = new ConsoleChannel;
  return *channel;
}
DoorDevice& DoorTextDevice() {
  static DoorDevice* device = new DoorDevice;
  return *device;
}

void SetStandardOutput(std::streambuf* buf) {
  std::cout.rdbuf(buf);
  std::cout.clear();
  std::cout.setf(std::ios::unitbuf);
  // A throw from processing (Halt, a run-time error) passes through the
  // write to its caller instead of leaving the stream bad and silent.
  std::cout.exceptions(std::ios::badbit);
}

// Reads a waiting key while stop keys are set; a stop key stops the output
// and goes back to the front of the queue it came from. True for a stop key.
bool TakeStopKey() {
  if (!TermHooks.KeyPressed()) return false;
  char k = TermHooks.ReadKey();
  if (k == '\0') {
    TermHooks.ReadKey();  // an extended key: both bytes are dropped
    return false;
  }
  if (TextDevice.StopKeys.find(k) == std::string_view::npos) return false;
  TermHooks.PutBackKey(k);
  return true;
}

// Whether b goes to the local AVATAR interpreter: ^V and ^Y begin a sequence
// for every caller, ^L for an AVATAR or plain one (an ANSI caller's ^L is
// the glyph a PC draws for it). A sequence begun takes its bytes to its end.
bool StartsAvatarCommand(std::uint8_t b) {
  if (!LocalAvatar.AvatarSequence.empty()) return true;
  if (b == 0x16 || b == 0x19) return true;
  return b == 0x0C && (Terminal.AvatarMode || !Terminal.AnsiMode);
}

// Whether a sequence begun by b acts: only where the caller's terminal takes
// AVATAR does ^V or ^Y command; elsewhere the sequence reaches the caller as
// it was and the sysop sees the PC's glyphs for it, as the caller does. A
// plain terminal knows the form feed.
bool AvatarActs(std::uint8_t b) { return Terminal.AvatarMode || b == 0x0C; }

// One byte that expands to itself, without building a string. Text made for
// the PC console (a line of 80 characters and then CR LF) goes on from where
// the PC's cursor is on a terminal that wraps late too: before what would move
// a cursor left waiting to wrap, the caller is put where the PC's cursor is.
void EmitByte(char c) {
  if (CallerNeedsPosition(static_cast<std::uint8_t>(c))) SettleCallerCursor();
  QueueByteForCaller(c);
  AnsiStage(static_cast<std::uint8_t>(c));
}

// The expanded text goes to the caller and, through the local ANSI
// interpreter, to the local screen.
void Emit(const String& u) {
  for (std::size_t i = 0; i < u.size(); ++i) EmitByte(u[i]);
}

// Bytes that expand to themselves, as EmitByte does one by one: each stretch
// is shown locally, then queued for the caller, up to a byte before which the
// caller is put where the PC's cursor is.
void EmitBytes(const char* s, std::size_t n) {
  while (n > 0) {
    if (CallerNeedsPosition(static_cast<std::uint8_t>(*s))) SettleCallerCursor();
    const std::size_t k = AnsiStageRun(s, n);
    for (std::size_t queued = 0; queued < k;) queued += QueueRoomForCaller(s + queued, k - queued);
    s += k;
    n -= k;
  }
}

// The length of the run from the start of s in which every byte stands for
// itself: no colour code, AVATAR command or macro code begins there, and no
// state that could change that is pending. Without stop keys only, which
// look at every byte.
std::size_t PlainRun(std::string_view s) {
  // A space passes the macro half unless a macro code is being collected.
  if (!TextDevice.StopKeys.empty() || !LocalAvatar.AvatarSequence.empty() ||
      ColourCodePending() || !MacroPassesThrough(' '))
    return 0;
  // The bytes that end a run: "`" and the AVATAR commands, and whatever the
  // macro half acts on while no code is pending (asked of it once, here,
  // where none is).
  static const std::array<bool, 256> kEndsRun = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = !MacroPassesThrough(static_cast<char>(c));
    for (int c : {0x60, 0x0C, 0x16, 0x19}) t[static_cast<std::size_t>(c)] = true;  // "`", ^L, ^V, ^Y
    return t;
  }();
  std::size_t n = 0;
  while (n < s.size() && !kEndsRun[static_cast<std::uint8_t>(s[n])]) ++n;
  return n;
}

}  // namespace

void ResetTextDevice() { TextDevice.StopKeys.clear(); }

void InstallLocalOutput() {
  SetStandardOutput(&LocalOutput());
  TextDevice.Installed = false;
}

void InstallDoorDevice() {
  SetStandardOutput(&DoorTextDevice());
  TextDevice.Installed = true;
}

void RestoreLocalOutput() { InstallLocalOutput(); }

bool DoorDeviceInstalled() { return TextDevice.Installed; }

void WriteLocalOutput(std::string_view bytes) {
  for (char c : bytes) console::WriteChar(c);
}

void DeviceWriteBuffer(std::string_view piece) {
  FlushCallerRun();  // what an enclosing piece produced comes first
  String m(piece);
  m.set(1, UpperChar(m[1]));
  if (m.substr(0, 3) == "`C:") CentreLine(m);
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (std::size_t run = PlainRun(piece.substr(i)); run > 1) {
      EmitBytes(piece.data() + i, run);  // the common case: bytes that stand for themselves
      i += run - 1;
      continue;
    }
    const char b = piece[i];
    String& stop = TextDevice.StopKeys;
    if (!stop.empty()) {
      if (stop[0] == '\0') continue;  // stopped: the output is discarded
      if (TakeStopKey()) stop.insert(0, std::string_view("\0", 1));
    }
    const auto ub = static_cast<std::uint8_t>(b);
    if (!StartsAvatarCommand(ub)) {
      if (b != '`' && !ColourCodePending() && MacroPassesThrough(b)) {
        EmitByte(b);  // the common case: the byte stands for itself
        continue;
      }
      if (ub < 0x20) FlushCallerRun();  // a control character may act on the link itself
      Emit(ExpandChar(b));
      continue;
    }
    const AvatarOutput t = AvatarStage(ub, AvatarActs(ub));
    String u;
    for (std::size_t i = 0; i < t.expand.size(); ++i) {
      if (t.expand.byte(i) < 0x20) FlushCallerRun();
      u += ExpandChar(t.expand[i]);
    }
    Emit(u);
    Emit(t.asIs);
  }
  FlushCallerRun();
}

void SetStopKeys(std::string_view keys) {
  TextDevice.StopKeys = keys;
  if (!Session.LocalMode) WaitOutputSent();
}

bool CheckStop() {
  const String& stop = TextDevice.StopKeys;
  if (stop.empty()) return TermHooks.KeyPressed();
  if (stop[0] == '\0') return true;
  return TakeStopKey();
}

char AcknowledgeStop() {
  while (!CheckStop()) ReleaseTimeSlice();
  char k = TermHooks.ReadKey();
  if (!Session.LocalMode) PurgeOutput();
  TextDevice.StopKeys.clear();
  return k;
}
