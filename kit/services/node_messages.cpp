// Messages that other nodes leave for this one in NODE<n>.RA: shown after
// every clear screen, then erased.
#include "kit/services/node_messages.h"

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "kit/core/board_images.h"
#include "kit/core/runtime.h"
#include "kit/core/session_state.h"
#include "kit/services/ra_config.h"
#include "kit/term/macro_codes.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/term_hooks.h"
#include "platform/host.h"
#include "util/text.h"

NodeMessagesState NodeMessages;

void ResetNodeMessages() { NodeMessages = NodeMessagesState{}; }

namespace {

void Out(std::string_view s) { std::cout.write(s.data(), static_cast<std::streamsize>(s.size())); }

// The node's message file: the node-file directory, else the board's.
String NodeMessagePath() {
  String dir = ConfigRa.NodeFileDir();
  String path = dir.empty() ? RaConfig.BbsDir : AddBackslash(dir);
  return path + "NODE" + NumToStr(Session.NodeNumber) + ".RA";
}

constexpr std::size_t kReadBlock = 4096;
constexpr std::size_t kMaxLine = 255;  // the rest of a longer line is skipped

// A byte of a message as both screens show it. Other callers wrote the text:
// line ends, ^A and the ^F and ^K codes keep their meaning, and so do the
// colour codes (plain characters); every other control byte and DEL is a
// dot, so that no terminal sequence (ESC, the AVATAR ^V and ^Y, a form feed)
// reaches either screen and no bell or pause acts.
char Shown(char c) {
  auto b = static_cast<unsigned char>(c);
  if (c == '\r' || c == 0x01 || c == kMacroF || c == kMacroK) return c;
  return b < 32 || b == 127 ? '.' : c;
}

// Shows one line: ^A waits for Enter, the rest is output. A CR that ends the
// line is part of its line end.
void ShowLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string piece;
  for (char c : line) {
    if (c != 0x01) {
      piece.push_back(Shown(c));
      continue;
    }
    Out(piece);
    piece.clear();
    TermHooks.ReadKeyIn("\x0d");
  }
  Out(piece);
  Out("\r\n");
}

// The open message file, closed on every way out of the show (a halt in a
// wait for Enter included).
struct MessageFile {
  host::FileHandle f = host::kNoFile;
  MessageFile() = default;
  ~MessageFile() {
    if (f != host::kNoFile) host::CurrentFiles().Close(f);
  }
  MessageFile(const MessageFile&) = delete;
  MessageFile& operator=(const MessageFile&) = delete;
  int Close() {
    int err = host::CurrentFiles().Close(f);
    f = host::kNoFile;
    return err;
  }
};

// Reads the file a block at a time and shows it line by line, so that only
// one line is held however large the file is; ^Z ends a text file.
void ShowMessageFile(MessageFile& file) {
  char block[kReadBlock];
  std::string line;     // the line so far, at most kMaxLine bytes
  bool inLine = false;  // bytes of a line were read since the last line end
  for (;;) {
    std::size_t got = 0;
    CheckIo(host::CurrentFiles().Read(file.f, block, sizeof block, got));
    if (got == 0) break;
    const char* p = block;
    const char* end = block + got;
    while (p < end) {
      if (line.size() == kMaxLine) {  // skip to the line end or ^Z
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* eof = static_cast<const char*>(std::memchr(p, '\x1a', static_cast<std::size_t>((nl ? nl : end) - p)));
        p = eof ? eof : nl ? nl : end;
        if (p == end) break;
      }
      char c = *p++;
      if (c == '\x1a') {
        if (inLine) ShowLine(line);
        return;
      }
      if (c == '\n') {
        ShowLine(line);
        line.clear();
        inLine = false;
        continue;
      }
      inLine = true;
      line.push_back(c);
    }
  }
  if (inLine) ShowLine(line);
}

// Other callers wrote the text: for as long as it shows, it may not run,
// show files or hang up, and a clear inside it does not show it again. Put
// back on every way out.
struct UntrustedShow {
  UntrustedShow() {
    NodeMessages.Showing = true;
    SetUntrustedText(true);
  }
  ~UntrustedShow() {
    SetUntrustedText(false);
    NodeMessages.Showing = false;
  }
  UntrustedShow(const UntrustedShow&) = delete;
  UntrustedShow& operator=(const UntrustedShow&) = delete;
};

}  // namespace

void ShowNodeMessages() {
  if (ConfigRa.MultiNode() == 0) return;
  if (!Session.NodeKnown) return;  // no node number of our own: no file is ours
  // A message that clears the screen itself (a colour code) would read and
  // show the same file again, without end.
  if (NodeMessages.Showing) return;
  const String path = NodeMessagePath();
  MessageFile file;
  // Any node may write the directory: a link planted as the message file
  // is not followed, and stays.
  if (host::CurrentFiles().OpenNoFollow(path, host::open_mode::kRead, file.f) != host::kOk) return;
  {
    UntrustedShow untrusted;
    ShowMessageFile(file);
  }
  CheckIo(file.Close());
  // A file that cannot be erased would be shown again by the clear: it is
  // shown once and stays on the screen.
  if (host::CurrentFiles().Erase(path) != host::kOk) return;
  DoorClrScr();
}
