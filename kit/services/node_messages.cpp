// Messages that other nodes leave for this one in NODE<n>.RA: shown after
// every clear screen, then erased.
#include "kit/services/node_messages.h"

#include <algorithm>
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

// Reads the whole message file; false when it does not open.
bool ReadNodeMessages(std::string_view path, std::string& text) {
  host::Files& files = host::CurrentFiles();
  host::FileHandle f;
  if (files.Open(path, host::open_mode::kRead, f) != host::kOk) return false;
  char block[512];
  for (;;) {
    std::size_t got = 0;
    int err = files.Read(f, block, sizeof block, got);
    if (err != host::kOk) {
      files.Close(f);
      CheckIo(err);
    }
    if (got == 0) break;
    text.append(block, got);
  }
  CheckIo(files.Close(f));
  return true;
}

// Shows the lines of a message: ^A waits for Enter, the rest is output.
void ShowMessageText(std::string_view text) {
  std::size_t pos = 0;
  const std::size_t end = std::min(text.find('\x1a'), text.size());  // ^Z ends a text file
  while (pos < end) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos || eol > end) eol = end;
    std::string_view line = text.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, 255);  // the rest of a longer line is skipped
    std::size_t from = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
      if (i < line.size() && line[i] != '\x01') continue;
      Out(line.substr(from, i - from));
      if (i < line.size()) TermHooks.ReadKeyIn("\x0d");
      from = i + 1;
    }
    Out("\r\n");
    pos = eol + 1;
  }
}

}  // namespace

void ShowNodeMessages() {
  if (ConfigRa.MultiNode() == 0) return;
  if (!Session.NodeKnown) return;  // no node number of our own: no file is ours
  // A message that clears the screen itself (a colour code) would read and
  // show the same file again, without end.
  if (NodeMessages.Showing) return;
  const String path = NodeMessagePath();
  std::string text;
  if (!ReadNodeMessages(path, text)) return;
  // Other callers wrote this text: it may not run, show files or hang up.
  NodeMessages.Showing = true;
  SetUntrustedText(true);
  ShowMessageText(text);
  SetUntrustedText(false);
  NodeMessages.Showing = false;
  // A file that cannot be erased would be shown again by the clear: it is
  // shown once and stays on the screen.
  if (host::CurrentFiles().Erase(path) != host::kOk) return;
  DoorClrScr();
}
