// VOK_USER.CFG read into DoorConfig.
#include "door/config.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kit/core/kit_dirs.h"
#include "kit/core/kit_files.h"
#include "kit/core/runtime.h"
#include "kit/session/start_failure.h"
#include "util/number_parse.h"
#include "util/text.h"

DoorConfiguration DoorConfig;

void ResetDoorConfig() { DoorConfig = DoorConfiguration{}; }

bool ShowHandles() { return UpperChar(DoorConfig.UseHandles) == 'Y'; }

namespace {

constexpr char kEofMark = 26;  // ^Z ends a text file wherever it stands

// The text file reader: lines ended by CR LF (a lone CR or LF ends one too),
// and the whole file ended by its size or by ^Z. The bytes come from a text
// held whole or from an open file, a block at a time as they are needed, so
// that lines of any length are skipped without holding them.
struct ConfigReader {
  std::string_view text;                  // the bytes at hand
  KitFile* file = nullptr;                // more bytes after text; nullptr: none
  std::size_t pos = 0;                    // the next byte of text
  std::array<char, 512> block{};          // the file's bytes at hand
  int line = 1;                           // the line the next byte is on
  // Told of a number line that holds no number, before the run-time error:
  // the line, what stands there, what the line holds.
  void (*badNumber)(int line, std::string_view token, std::string_view what) = nullptr;

  // Brings the next byte to text[pos]; false at the end of the bytes.
  bool Fill() {
    if (pos < text.size()) return true;
    if (!file) return false;
    const std::size_t got = ReadBlock(*file, block.data(), block.size());  // the file is closed by ReadConfig
    if (got == 0) {
      file = nullptr;
      return false;
    }
    text = std::string_view(block.data(), got);
    pos = 0;
    return true;
  }

  bool AtEnd() { return !Fill() || text[pos] == kEofMark; }

  // Skips the rest of the line and its line end.
  void SkipLine() {
    while (!AtEnd() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    bool ended = false;
    if (!AtEnd() && text[pos] == '\r') ++pos, ended = true;
    if (!AtEnd() && text[pos] == '\n') ++pos, ended = true;
    if (ended) ++line;
  }

  // The whole line (cut to 255 characters); empty at the end of the file.
  String Line() {
    String s;
    while (!AtEnd() && text[pos] != '\r' && text[pos] != '\n') {
      if (s.size() < s.capacity()) s += text[pos];
      ++pos;
    }
    SkipLine();
    return s;
  }

  // The line's first character, then the rest of the line is skipped.
  char FirstChar() {
    char c = AtEnd() ? '\0' : text[pos];
    SkipLine();
    return c;
  }

  // A number: blanks and line ends before it are skipped, it ends at the
  // next byte of code 32 or below, and the rest of its line is skipped.
  // False when the file ends before any character of it. what says what the
  // line holds, for the message of a line that holds no number.
  bool Number(std::int32_t& value, std::string_view what) {
    while (!AtEnd() && static_cast<std::uint8_t>(text[pos]) <= 32) {
      // A line end: CR LF (counted at its LF), or a lone CR or LF.
      const char c = text[pos++];
      if (c == '\n' || (c == '\r' && (AtEnd() || text[pos] != '\n'))) ++line;
    }
    if (AtEnd()) return false;
    // Leading zeros of a decimal number are dropped as they come, so that
    // any number fits the token; a longer token is no number.
    std::string token;
    bool tooLong = false;
    while (!AtEnd() && static_cast<std::uint8_t>(text[pos]) > 32) {
      const char c = text[pos++];
      const bool zeroSoFar = token == "0" || token == "+0" || token == "-0";
      if (zeroSoFar && c >= '0' && c <= '9') token.back() = c;
      else if (token.size() < kMaxToken) token += c;
      else tooLong = true;
    }
    if (tooLong || !ParseNumber(token, value)) {
      if (badNumber) badNumber(line, token, what);
      RunError(106);
    }
    SkipLine();
    return true;
  }
  static constexpr std::size_t kMaxToken = 16;  // longer than any number

  // An optional sign and decimal digits, or "$" and hexadecimal digits, in
  // 32 bits (hexadecimal wraps as a 32-bit pattern).
  static bool ParseNumber(std::string_view t, std::int32_t& value) {
    bool negative = false;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i < t.size() && t[i] == '$') {
      ++i;
      if (i == t.size() || t.size() - i > 8) return false;
      std::uint32_t v = 0;
      for (; i < t.size(); ++i) {
        auto d = HexDigits.find(UpperChar(t[i]));
        if (d == std::string_view::npos) return false;
        v = v << 4 | static_cast<std::uint32_t>(d);
      }
      value = static_cast<std::int32_t>(negative ? 0u - v : v);
      return true;
    }
    // The digits by the settings' own decimal rule; -2147483648 is the one
    // value whose magnitude passes INT32_MAX.
    const std::optional<std::int64_t> magnitude =
        ParseDecimal<std::int64_t>(t.substr(i), 0, negative ? 2147483648LL : INT32_MAX);
    if (!magnitude) return false;
    value = static_cast<std::int32_t>(negative ? -*magnitude : *magnitude);
    return true;
  }
};

// The lines into DoorConfig.
void ReadLines(ConfigReader& r) {
  std::int32_t n = 0;
  DoorConfig.BbsPath = r.Line();
  // Without its level line the private fields stay hidden from everyone; a
  // level written as 0 shows them to everyone, as it says.
  DoorConfig.PrivateLevel =
      r.Number(n, "the security level that sees the private fields, a whole number such as 100") ? n : kNoPrivateLevel;
  DoorConfig.UseHandles = r.FirstChar();
  n = 0;
  r.Number(n, "the colour of the list rows, a number from 0 to 15");
  DoorConfig.ListColour = static_cast<std::int16_t>(n);
  DoorConfig.HiddenText = r.Line();
  n = 0;
  r.Number(n, "the list style: 0, 1 or 2");
  DoorConfig.ListStyle = static_cast<std::int16_t>(n);
  DoorConfig.UserBase = r.Line();
}

// Which line of which file to change and what it must hold, before the
// run-time error's own line: on the screens (or standard error) and in the
// log. The sysop's text is shown as text: a "`" in it starts no colour code.
void ShowBadNumber(int line, std::string_view token, std::string_view what) {
  std::string shown(token);
  for (char& c : shown)
    if (c == '`') c = '\'';
  const std::string n = std::to_string(line);
  ShowStartFailure("VOK_USER.CFG, line " + n + ": \"" + shown + "\" is no number.",
                   "   Line " + n + " holds " + std::string(what) + ": change it in " +
                       std::string(KitDirs.ProgramDir.view()) + "VOK_USER.CFG.");
}

}  // namespace

void ParseConfig(std::string_view text) {
  ConfigReader r{text};
  ReadLines(r);
}

void ReadConfig() {
  ResetDoorConfig();
  KitFile f;
  CheckIo(OpenForReading(KitDirs.ProgramDir + "VOK_USER.CFG", f));
  // Read as far as line 7 ends, a block at a time; nothing after it is read.
  ConfigReader r;
  r.file = &f;
  r.badNumber = ShowBadNumber;
  try {
    ReadLines(r);
  } catch (const RunTimeErrorExit&) {
    CloseFile(f);  // a bad number or a read error: the file is not left open
    throw;
  }
  CheckIo(CloseFile(f));
}

