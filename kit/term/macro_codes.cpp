// The board's text macro codes: the collecting buffers, the control
// characters, and the ^F and ^K code tables.
#include "kit/term/macro_codes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kit/core/board_images.h"
#include "kit/core/console.h"
#include "kit/core/date_time.h"
#include "kit/core/session_state.h"
#include "kit/term/caller_run.h"
#include "kit/term/link.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/screen_save.h"
#include "kit/term/term_hooks.h"
#include "platform/host.h"
#include "util/text.h"

// Turns one output character at a time into the text that takes its place, which is often none.
// ExpandMacroChar is the entry: it looks first at a collection in progress, then at a pending
// prefix, then at the control characters. The letter after ^F or ^K goes through MacroCodeText to
// FCode or KCode, and a ^K code may open a collection that later calls fill and finish. That
// progress is kept in the global MacroCodes, so characters must arrive in output order.
// MacroPassesThrough mirrors the same tests without acting, so the two have to change together.
MacroCodesState MacroCodes;

// Also switches untrustedText off, so a reset inside such text would lift its limits.
void ResetMacroCodes() { MacroCodes = MacroCodesState{}; }

void SetUntrustedText(bool on) {
  MacroCodesState& m = MacroCodes;
  m.untrustedText = on;
  if (on) return;
  // Without this a text ending in a bare ^K would make a code of the first letter written after
  // it.
  m.MacroPending = 0;
  m.hexColourCollecting = m.textNumberCollecting = false;
  m.HexColourBuffer.clear();
  m.TextNumberBuffer.clear();
}

String CallerText(std::string_view text) {
  String out;
  for (char c : text) {
    // Unsigned on purpose: where char is signed, bytes 128-255 would be negative, fail the >= 32
    // test and be lost.
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b != 127) out.push_back(c);
  }
  return out;
}

namespace {

// Any nonzero mask result counts as set, so callers pass "attributes & bit" directly.
String YesNo(bool set) { return TermHooks.LangText(set ? 117 : 118); }

// A quotient of two 32-bit counts, computed in 64 bits with the divisor + 1
// of the code (a stored -1 would make it 0: then the count itself is shown).
String Ratio(std::int32_t count, std::int32_t divisor) {
  // Widened before adding 1, since a divisor of 2147483647 would overflow 32 bits. Example: 10
  // downloads and 4 uploads give 10 / 5 = "2". Negative quotients show as "0".
  std::int64_t d = static_cast<std::int64_t>(divisor) + 1;
  if (d == 0) d = 1;
  std::int64_t q = static_cast<std::int64_t>(count) / d;
  return q > 0 ? String(std::to_string(q)) : String("0");
}

// The language text that names today's day of the week.
std::uint16_t DayNameText() {
  // Seven consecutive language texts start at 251, so a dayOfWeek of 3 picks text 254.
  return static_cast<std::uint16_t>(251 + host::CurrentClock().Now().dayOfWeek);
}

// The part before the first space, or the whole name when it has none; control bytes are removed
// after the split.
String FirstName(std::string_view name) {
  std::size_t sp = name.find(' ');
  return CallerText(sp == std::string_view::npos ? name : name.substr(0, sp));
}

// With act false, the informational codes give the same text and the acting ones change nothing,
// which lets MacroMeasureText call this while a line is being measured. Unknown letters yield "".
String KCode(char letter, bool act) {
  const ExitInfoImage& ei = ExitInfo;
  ConstUserView u = ei.User();
  switch (letter) {
    case '1': return NumToStr(u.MsgArea());
    case '2': return NumToStr(u.FileArea());
    case 'A': return NumToStr(ei.TotalCalls());        // calls of the system
    case 'B': return CallerText(ei.LastCaller());      // the last caller's name
    case 'C': return TermHooks.MessageBaseInfo(0);  // messages in the base
    case 'D': return TermHooks.MessageBaseInfo(1);  // lowest message number
    case 'E': return TermHooks.MessageBaseInfo(2);  // highest message number
    case 'F': return NumToStr(ei.MacroCount());
    case 'G':                                          // day of the week
      return TermHooks.LangText(DayNameText());
    case 'S': {                                        // the day, three letters
      String day = TermHooks.LangText(DayNameText());
      day.truncate(3);
      return day;
    }
    case 'H': return TermHooks.UserCount();
    case 'I': return TimeString();
    case 'J': return TermHooks.FormatDate(DateString(), 0);
    case 'M': return NumToStr(u.MinutesUsed());
    case 'N': return "00";
    case 'O': return NumToStr(ei.TimeLimit());         // minutes left
    case 'P': return "00";
    case 'R': return NumToStr(ei.BaudRate());
    case 'V': return ei.EventTime();                   // next event's start
    // Padded to two digits: node 5 shows as "05".
    case 'W': return PadLeftWith(NumToStr(Session.NodeNumber), 2, '0');
    case 'X':                                          // hang up
      // The line is dropped only for a remote caller, and never from text marked untrusted.
      if (act && !Session.LocalMode && !MacroCodes.untrustedText) SetDtr(false);
      return {};
    case '[':
      if (act) {
        // Needed because ExpandMacroChar leaves the two digits of the previous code in the buffer;
        // the new ones must start from empty.
        MacroCodes.HexColourBuffer.clear();
        MacroCodes.hexColourCollecting = true;
      }
      return {};
    case '\\':
      if (act) DoorClrEol();
      return {};
    case ']':
      if (act) {
        MacroCodes.TextNumberBuffer.clear();
        MacroCodes.textNumberCollecting = true;
      }
      return {};
    case '!':
      if (act && !MacroCodes.untrustedText) {
        MacroCodes.FileNameBuffer.clear();
        MacroCodes.fileNameOverflow = false;
        MacroCodes.fileNameCollecting = true;
      }
      return {};
    default: return {};
  }
}

// Takes no act flag because none of these codes changes the macro state or the screen. Free text
// from the user record goes through CallerText, so control bytes stored there are not output.
String FCode(char letter) {
  const ExitInfoImage& ei = ExitInfo;
  ConstUserView u = ei.User();
  switch (letter) {
    case 'A': return CallerText(u.Name());
    case 'B': return CallerText(u.Location());
    case 'C': return "Unknown";
    case 'D': return CallerText(u.DataPhone());
    case 'E': return CallerText(u.VoicePhone());
    case 'F': return TermHooks.FormatDate(u.LastCallDate(), 0);
    case 'G': return CallerText(u.LastCallTime());
    case 'H': return TermHooks.FlagText(u.FlagSet(0));
    case 'I': return TermHooks.FlagText(u.FlagSet(1));
    case 'J': return TermHooks.FlagText(u.FlagSet(2));
    case 'K': return TermHooks.FlagText(u.FlagSet(3));
    case 'L': return NumToStr(u.NetmailCredit());
    case 'M': return NumToStr(u.MsgsPosted());
    case 'N': return NumToStr(u.HighRead());
    case 'O': return NumToStr(u.Security());
    case 'P': return NumToStr(u.TimesCalled());
    case 'Q': return NumToStr(u.Uploads());
    case 'R': return NumToStr(u.UploadsK());
    case 'S': return NumToStr(u.Downloads());
    case 'T': return NumToStr(u.DownloadsK());
    case 'U': return NumToStr(u.MinutesUsed());
    case 'V': return NumToStr(u.ScreenLength());
    case 'W': return FirstName(u.Name());
    case 'X': return YesNo(u.Attribute1() & 8);    // ANSI
    case 'Y': return YesNo(u.Attribute1() & 4);
    case 'Z': return YesNo(u.Attribute1() & 2);
    case '0': return YesNo(u.Attribute1() & 64);
    case '1': return YesNo(u.Attribute1() & 128);
    case '2': return YesNo(u.Attribute2() & 1);
    case '3': return CallerText(u.Handle());
    case '4': return TermHooks.FormatDate(u.FirstCallDate(), 0);
    case '5': return TermHooks.FormatDate(u.BirthDate(), 0);
    case '6': return TermHooks.FormatDate(u.SubscriptionDate(), 0);
    case '8': return YesNo(u.Attribute2() & 2);    // AVATAR
    case ';': return YesNo(u.Attribute2() & 4);
    case '(': return YesNo(u.Attribute2() & 128);
    case '<': return TermHooks.LangText(static_cast<std::uint16_t>(476 + u.DateFormat()));
    case '=': return YesNo(!u.ForwardTo().empty());
    case '>': return u.ForwardTo().empty() ? TermHooks.LangText(489) : CallerText(u.ForwardTo());
    case '?': return Ratio(u.Downloads(), u.Uploads());
    case '@': return Ratio(u.DownloadsK(), u.UploadsK());
    case '[': return NumToStr(ei.DownloadLimit());
    case '\\': return TermHooks.LanguageName();
    case ']': return CallerText(u.Comment());
    case '$': return CallerText(u.Address1());
    case '%': return CallerText(u.Address2());
    case '&': return CallerText(u.Address3());
    case '\'': return TermHooks.LangText(static_cast<std::uint16_t>(651 + u.Sex()));
    case '!': {
      char protocol = u.DefaultProtocol();
      return String(std::string_view(&protocol, 1));
    }
    case '#': return TermHooks.GroupName("FGROUPS.RA", u.FileGroup());
    case ')': return TermHooks.GroupName("MGROUPS.RA", u.MsgGroup());
    case '*': return NumToStr(u.FileGroup());
    case '+': return NumToStr(u.MsgGroup());
    default: return {};
  }
}

// Ends a ^K! or ^X collection at CR or LF: the code is dropped, the
// character itself is output.
bool EndsCollecting(char c) { return c == '\r' || c == '\n'; }

// The name is copied and the state cleared before ShowFile runs, because the file's own text comes
// back through ExpandMacroChar. With fileNameCollecting still on, that text would be swallowed as
// more of the name.
void ShowNamedFile() {
  PString<80> name = MacroCodes.FileNameBuffer;
  // untrustedText is tested again here, at the closing "|", since it may have been switched on
  // after the collection began.
  bool usable = !MacroCodes.fileNameOverflow && !MacroCodes.untrustedText && !name.empty();
  MacroCodes.FileNameBuffer.clear();
  MacroCodes.fileNameCollecting = MacroCodes.fileNameOverflow = false;
  if (!usable) return;
  TermHooks.ShowFile(name);
}

// Follows the same order as ShowNamedFile: copy, clear, then act, so output during the command is
// not collected as part of it.
void RunCollectedCommand() {
  PString<80> command = MacroCodes.CommandBuffer;
  bool usable = !MacroCodes.commandOverflow && !MacroCodes.untrustedText && !command.empty();
  MacroCodes.CommandBuffer.clear();
  MacroCodes.commandCollecting = MacroCodes.commandOverflow = false;
  if (!usable) return;
  // The whole 80 x 25 screen is kept, so the caller's text is back on the local console once the
  // command has ended.
  ScreenSave saved = SaveScreenRegion(1, 1, 80, 25);
  console::ClrScr();
  TermHooks.RunCommand(command);
  RestoreScreenRegion(std::move(saved));
}

}  // namespace

String MacroCodeText(char prefix, char letter, bool act) {
  // Letters are raised to capitals because the tables list only those: ^Ka and ^KA are the same
  // code.
  if (prefix == kMacroK) return KCode(UpperChar(letter), act);
  if (prefix == kMacroF) return FCode(UpperChar(letter));
  return {};
}

String MacroMeasureText(char prefix, char letter) { return MacroCodeText(prefix, letter, false); }

String ExpandMacroChar(char c) {
  MacroCodesState& m = MacroCodes;
  // Collections come before the pending prefix and the control characters, so a ^K or ^G inside a
  // file name is stored as part of it and does not act.
  if (m.fileNameCollecting) {
    if (c == '|') {
      ShowNamedFile();
      return {};
    }
    if (EndsCollecting(c)) {
      m.FileNameBuffer.clear();
      m.fileNameCollecting = m.fileNameOverflow = false;
      return String(std::string_view(&c, 1));
    }
    // The 81st character sets the flag and later ones are swallowed too. The full 80 are never
    // used as a shortened name, which could be that of another file.
    if (m.FileNameBuffer.size() == m.FileNameBuffer.capacity())
      m.fileNameOverflow = true;
    else
      m.FileNameBuffer.push_back(c);
    return {};
  }
  if (m.commandCollecting) {
    if (c == '|') {
      RunCollectedCommand();
      return {};
    }
    if (EndsCollecting(c)) {
      m.CommandBuffer.clear();
      m.commandCollecting = m.commandOverflow = false;
      return String(std::string_view(&c, 1));
    }
    if (m.CommandBuffer.size() == m.CommandBuffer.capacity())
      m.commandOverflow = true;
    else
      m.CommandBuffer.push_back(c);
    return {};
  }
  if (m.hexColourCollecting) {
    // Takes exactly two characters, whatever they are; CR and LF do not end this collection.
    // Example: "1e" becomes "1E" and sets attribute 0x1E, which SendColour sends to an AVATAR
    // caller showing 7 as ^V ^A 0x1E.
    m.HexColourBuffer.push_back(UpperChar(c));
    if (m.HexColourBuffer.size() == 2) {
      m.hexColourCollecting = false;
      console::SetTextAttr(HexToByte(m.HexColourBuffer));
      SendColour();
    }
    return {};
  }
  if (m.textNumberCollecting) {
    m.TextNumberBuffer.push_back(UpperChar(c));
    // Exactly three characters are taken, so text 5 must be written "005".
    if (m.TextNumberBuffer.size() < 3) return {};
    m.textNumberCollecting = false;
    std::int32_t n = StrToLong(m.TextNumberBuffer);
    // The range is tested before the cast: -12 would otherwise wrap to text 65524.
    return n >= 0 && n <= 0xFFFF ? TermHooks.LangText(static_cast<std::uint16_t>(n)) : String();
  }
  if (m.MacroPending != 0) {
    char prefix = m.MacroPending;
    // Cleared before the code runs, or the next character would be taken as another letter of the
    // same prefix.
    m.MacroPending = 0;
    return MacroCodeText(prefix, c, true);
  }
  switch (c) {
    case 0x01:  // ^A: wait for Enter
      TermHooks.ReadKeyIn("\x0d");
      return {};
    case kMacroF:
    case kMacroK:
      m.MacroPending = c;
      return {};
    case 0x07:  // ^G: only the caller's terminal beeps
      SendToCaller("\x07");
      return {};
    case 0x17:  // ^W: a pause of one second
      TermHooks.Delay(1000);
      return {};
    case 0x18:  // ^X: a command up to "|", when the board allows them
      // When ^X is refused only that character goes; the command text and its "|" then pass as
      // ordinary characters.
      if (ConfigRa.AllowCommands() != 0 && !m.untrustedText) {
        m.CommandBuffer.clear();
        m.commandOverflow = false;
        m.commandCollecting = true;
      }
      return {};
    case 0x1A:  // ^Z: end-of-file mark, never shown
      return {};
    default:
      return String(std::string_view(&c, 1));
  }
}

// Kept beside ExpandMacroChar: true only where it returns the character
// itself and does nothing else.
bool MacroPassesThrough(char c) {
  // A pending prefix or a collection claims even a plain letter, so nothing passes while one is
  // active.
  const MacroCodesState& m = MacroCodes;
  if (m.fileNameCollecting || m.commandCollecting || m.hexColourCollecting ||
      m.textNumberCollecting || m.MacroPending != 0)
    return false;
  // A control character added to the switch of ExpandMacroChar must be added here too, or the
  // device would skip the call and output it raw.
  switch (c) {
    case 0x01: case kMacroF: case 0x07: case kMacroK: case 0x17: case 0x18: case 0x1A:
      return false;  // ^A, ^F, ^G, ^K, ^W, ^X, ^Z act
    default:
      return true;
  }
}
