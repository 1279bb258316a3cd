// Display files: finding the variant for the caller's terminal, showing it in
// 128-byte blocks with the paging prompt, and the stop keys.
#include "kit/services/display_file.h"

#include <iostream>
#include <string>

#include "kit/core/board_images.h"
#include "kit/core/console.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "kit/services/language.h"
#include "kit/services/ra_config.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/term_hooks.h"
#include "kit/term/text_device.h"
#include "platform/host.h"
#include "platform/serial_driver.h"
#include "util/text.h"

DisplayFileState Display;

void ResetDisplayFile() { Display = DisplayFileState{}; }

namespace {

constexpr std::uint8_t kShareRead = host::open_mode::kRead | host::open_mode::kDenyWrite;
constexpr std::size_t kBlockSize = 128;
// A screen length too small to fit a prompt line is taken as the standard
// screen: with 0 or 1 the counting rule could never take a byte.
constexpr std::uint16_t kStandardScreenLength = 24;

// One attempt of the search: the file, or kNoFile.
host::FileHandle TryOpen(std::string_view path) {
  host::FileHandle f;
  if (host::CurrentFiles().Open(path, kShareRead, f) != host::kOk) return host::kNoFile;
  return f;
}

void CloseIfOpen(host::FileHandle& f) {
  if (f != host::kNoFile) host::CurrentFiles().Close(f);
  f = host::kNoFile;
}

// The search order: language directory (with .RIP), program
// directory, current directory, text directory, then the bare name.
host::FileHandle FindDisplayFile(std::string_view screenName) {
  if (screenName.find_first_of("\\/.") != std::string_view::npos) return TryOpen(screenName);

  const bool avatar = Terminal.AvatarMode, ansi = Terminal.AnsiMode;
  const String name(screenName);
  const String langDir = AddBackslash(Language.CurrentLanguage.TextDir());
  host::FileHandle f = TryOpen(langDir + name + ".DLK");
  if (ExitInfo.Rip()) {
    CloseIfOpen(f);
    f = TryOpen(langDir + name + ".RIP");
  }
  if (avatar && f == host::kNoFile) f = TryOpen(langDir + name + ".AVT");
  if (ansi && f == host::kNoFile) f = TryOpen(langDir + name + ".ANS");
  if (f == host::kNoFile || (!ansi && !avatar)) {
    CloseIfOpen(f);
    f = TryOpen(langDir + name + ".ASC");
  }

  const String dirs[] = {KitDirs.ProgramDir, String(), AddBackslash(ConfigRa.TextDir())};
  for (const String& dir : dirs) {
    if (f == host::kNoFile) f = TryOpen(dir + name + ".DLK");
    if (avatar && f == host::kNoFile) f = TryOpen(dir + name + ".AVT");
    if (ansi && f == host::kNoFile) f = TryOpen(dir + name + ".ANS");
    if (f == host::kNoFile) f = TryOpen(dir + name + ".ASC");
  }
  if (f == host::kNoFile) f = TryOpen(screenName);
  return f;
}

// What one call holds while it runs; the destructor closes the file and
// leaves the nesting level on every way out, a run-time error included.
struct DisplayCall {
  host::FileHandle file = host::kNoFile;
  DisplayCall() { ++Display.Depth; }
  ~DisplayCall() {
    CloseIfOpen(file);
    --Display.Depth;
  }
  DisplayCall(const DisplayCall&) = delete;
  DisplayCall& operator=(const DisplayCall&) = delete;
};

// Shows the paging prompt and waits for one of its three keys (Enter is
// yes); returns the key, upper-cased.
char PagingPrompt(const PString<80>& prompt) {
  const char yes = UpperChar(prompt[0]), no = UpperChar(prompt[1]), nonStop = UpperChar(prompt[2]);
  const std::uint8_t attr = console::TextAttr();
  std::cout << "`A7:" << prompt.substr(4) << std::flush;
  char k;
  for (;;) {
    k = UpperChar(TermHooks.ReadKey());
    if (k == '\0') {
      TermHooks.ReadKey();  // the scan code of an extended key
      continue;
    }
    if (k == '\r') k = yes;
    if (k == yes || k == no || k == nonStop) break;
  }
  std::string erase = "`A" + std::string(NumToStr(attr).view()) + ":";
  for (std::size_t i = 4; i < prompt.size(); ++i) erase += "\x08 \x08";
  std::cout << erase << std::flush;
  return k;
}

// The end of a call that found its file: the result 0 or the stop key, with
// the wait for unsent output. A nested call still asks CheckStop but takes
// nothing and waits for nothing.
std::uint8_t EndSteps(bool nested, std::string_view keys) {
  if (nested) {
    if (!keys.empty()) CheckStop();
    CheckStop();
    return display_result::kShown;
  }
  std::uint8_t result = display_result::kShown;
  if (!keys.empty() && CheckStop()) result = static_cast<std::uint8_t>(AcknowledgeStop());
  for (;;) {
    FlushLinkOutput();
    std::uint16_t st = LinkStatus();
    if (!(st & host::link_status::kCarrier) || (st & host::link_status::kOutputEmpty)) break;
    if (!keys.empty() && CheckStop()) break;
    host::CurrentClock().SleepMs(10);
  }
  if (CheckStop()) result = static_cast<std::uint8_t>(AcknowledgeStop());
  SetStopKeys("");
  TermHooks.FlushKeys();
  Display.DisplayActive = false;
  return result;
}

}  // namespace

std::uint8_t DisplayFile(std::string_view ScreenName, std::string_view Keys, std::uint8_t Paging) {
  if (Display.Depth >= kMaxDisplayDepth) return display_result::kNotFound;
  DisplayCall call;
  const bool nested = Display.DisplayActive;
  Display.DisplayPaging = Paging;
  call.file = FindDisplayFile(ScreenName);
  if (call.file == host::kNoFile) return display_result::kNotFound;
  Display.DisplayActive = true;

  host::Files& files = host::CurrentFiles();
  std::int64_t size = 0, pos = 0;
  CheckIo(files.Size(call.file, size));

  const PString<80> prompt = LangText(68);
  if (!nested) SetStopKeys(Keys);
  std::uint16_t screenLength = ExitInfo.User().ScreenLength();
  if (screenLength < 2) screenLength = kStandardScreenLength;
  bool paging = Paging != 0;
  std::uint16_t line = 1, column = 1;
  char buffer[kBlockSize];
  std::size_t head = 0, tail = 0;  // the bytes not yet written are buffer[head, tail)
  bool atEnd = size <= 0;

  for (;;) {
    if (atEnd && head == tail) break;
    if (!Keys.empty() && CheckStop()) break;
    if (head == tail) {
      std::size_t got = 0;
      CheckIo(files.Read(call.file, buffer, kBlockSize, got));
      pos += static_cast<std::int64_t>(got);
      head = 0;
      tail = got;
      // A file that ends early (it shrank while shown) ends the display too.
      atEnd = got == 0 || pos >= size;
      if (head == tail) continue;
    }
    if (!paging) {
      std::cout.write(buffer + head, static_cast<std::streamsize>(tail - head)).flush();
      head = tail;
      continue;
    }
    std::size_t from = head;
    while (head < tail && line < screenLength) {
      std::uint8_t b = static_cast<std::uint8_t>(buffer[head++]);
      if (column == 80) {
        ++line;
        column = 0;
        continue;
      }
      switch (b) {
        case 7: break;                              // bell: no movement
        case 8: if (column > 1) --column; break;    // backspace
        case 10: ++line; break;                     // line feed
        case 12: line = 0; column = 0; break;       // form feed: a new screen
        case 13: column = 1; break;                 // carriage return
        default: ++column; break;
      }
    }
    std::cout.write(buffer + from, static_cast<std::streamsize>(head - from)).flush();
    if (line == screenLength) {
      char k = PagingPrompt(prompt);
      if (k == UpperChar(prompt[0])) line = 1;
      if (k == UpperChar(prompt[2])) paging = false;
      if (k == UpperChar(prompt[1])) {
        CloseIfOpen(call.file);
        EndSteps(nested, Keys);
        return display_result::kNo;
      }
    }
  }
  CloseIfOpen(call.file);
  return EndSteps(nested, Keys);
}
