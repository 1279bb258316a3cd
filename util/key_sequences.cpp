// The table of terminal key sequences and its byte-by-byte matcher.
#include "util/key_sequences.h"

#include "util/pc_keys.h"

namespace {

// The PC's scan codes of one key, plain and with each modifier.
struct KeyForms {
  std::uint8_t plain, shift, ctrl, alt;
};

// The keys a sequence can name, each with its forms.
constexpr KeyForms kUp{scan::kUp, scan::kUp, 0x8D, 0x98};
constexpr KeyForms kDown{scan::kDown, scan::kDown, 0x91, 0xA0};
constexpr KeyForms kLeft{scan::kLeft, scan::kLeft, scan::kCtrlLeft, 0x9B};
constexpr KeyForms kRight{scan::kRight, scan::kRight, scan::kCtrlRight, 0x9D};
constexpr KeyForms kHome{scan::kHome, scan::kHome, 0x77, 0x97};
constexpr KeyForms kEnd{scan::kEnd, scan::kEnd, 0x75, 0x9F};
constexpr KeyForms kPgUp{scan::kPgUp, scan::kPgUp, 0x84, 0x99};
constexpr KeyForms kPgDn{scan::kPgDn, scan::kPgDn, 0x76, 0xA1};
constexpr KeyForms kIns{scan::kIns, scan::kIns, 0x92, 0xA2};
constexpr KeyForms kDel{scan::kDel, scan::kDel, 0x93, 0xA3};
constexpr KeyForms kShiftTab{scan::kShiftTab, scan::kShiftTab, scan::kShiftTab, scan::kShiftTab};
constexpr KeyForms kNone{0, 0, 0, 0};

// F1 to F12 (n 1 to 12).
constexpr KeyForms FunctionKey(int n) {
  if (n <= 10) {
    const auto i = static_cast<std::uint8_t>(n - 1);
    return {static_cast<std::uint8_t>(scan::kF1 + i), static_cast<std::uint8_t>(scan::kShiftF1 + i),
            static_cast<std::uint8_t>(scan::kCtrlF1 + i), static_cast<std::uint8_t>(scan::kAltF1 + i)};
  }
  const auto i = static_cast<std::uint8_t>(n - 11);  // F11, F12
  return {static_cast<std::uint8_t>(scan::kF11 + i), static_cast<std::uint8_t>(0x87 + i),
          static_cast<std::uint8_t>(0x89 + i), static_cast<std::uint8_t>(0x8B + i)};
}

// ESC [ n ~ (and rxvt's ESC [ n ^).
KeyForms NumberedKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 23: return FunctionKey(11);
    case 24: return FunctionKey(12);
    default: break;
  }
  if (n >= 11 && n <= 15) return FunctionKey(n - 10);  // F1-F5
  if (n >= 17 && n <= 21) return FunctionKey(n - 11);  // F6-F10
  return kNone;
}

// A final letter after ESC [ or ESC O.
KeyForms LetterKey(char f, bool ss3) {
  switch (f) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': case 'Q': case 'R': case 'S': return FunctionKey(f - 'P' + 1);
    default: break;
  }
  if (ss3) return kNone;
  switch (f) {
    case 'K': return kEnd;
    case 'V': return kPgUp;
    case 'U': return kPgDn;
    case '@': return kIns;
    case 'Z': return kShiftTab;
    case 'a': return kUp;  // rxvt's Shift forms of the cursor keys
    case 'b': return kDown;
    case 'c': return kRight;
    case 'd': return kLeft;
    default: return kNone;
  }
}

// rxvt's SS3 a-d: the cursor keys with Ctrl.
KeyForms Ss3CtrlKey(char f) {
  switch (f) {
    case 'a': return {kUp.ctrl, kUp.ctrl, kUp.ctrl, kUp.ctrl};
    case 'b': return {kDown.ctrl, kDown.ctrl, kDown.ctrl, kDown.ctrl};
    case 'c': return {kRight.ctrl, kRight.ctrl, kRight.ctrl, kRight.ctrl};
    case 'd': return {kLeft.ctrl, kLeft.ctrl, kLeft.ctrl, kLeft.ctrl};
    default: return kNone;
  }
}

// The form of a key for xterm's modifier parameter m (1 + Shift 1, Alt 2,
// Ctrl 4, Meta 8); 0 for a parameter out of range. Meta adds nothing.
std::uint8_t WithModifier(const KeyForms& k, int m) {
  if (m < 1 || m > 16) return 0;
  const int bits = m - 1;
  if (bits & 2) return k.alt;
  if (bits & 4) return k.ctrl;
  if (bits & 1) return k.shift;
  return k.plain;
}

constexpr int kAbsent = -1;

// Splits the parameters ("1;5", "3", "") into at most two numbers; false for
// anything else (a private marker, a third number, a number past 999).
bool TwoNumbers(std::string_view params, int& p1, int& p2) {
  p1 = p2 = kAbsent;
  int* p = &p1;
  for (char c : params) {
    if (c == ';') {
      if (p == &p2) return false;
      p = &p2;
    } else if (c >= '0' && c <= '9') {
      *p = (*p == kAbsent ? 0 : *p * 10) + (c - '0');
      if (*p > 999) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool IsParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }     // 0-9 : ; < = > ?
bool IsIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

std::uint8_t KeyOfSequence(std::string_view s) {
  if (s.size() < 2 || (s[0] != '[' && s[0] != 'O')) return 0;
  const bool ss3 = s[0] == 'O';
  const char final = s.back();
  if (!ss3 && s[1] == '[') {  // the Linux console's F1-F5
    return s.size() == 3 && final >= 'A' && final <= 'E' ? FunctionKey(final - 'A' + 1).plain : 0;
  }
  int p1, p2;
  if (!TwoNumbers(s.substr(1, s.size() - 2), p1, p2)) return 0;
  if (!ss3 && (final == '~' || final == '^')) {
    const KeyForms k = NumberedKey(p1);
    if (final == '^') return p2 == kAbsent ? k.ctrl : 0;
    return WithModifier(k, p2 == kAbsent ? 1 : p2);
  }
  const KeyForms k = ss3 && final >= 'a' && final <= 'd' ? Ss3CtrlKey(final) : LetterKey(final, ss3);
  // The modifier stands last: ESC [ 1 ; m X, or alone in the older ESC [ m X
  // and ESC O m X.
  if (p2 != kAbsent) return p1 == kAbsent || p1 == 1 ? WithModifier(k, p2) : 0;
  return WithModifier(k, p1 == kAbsent ? 1 : p1);
}

KeyMatch KeySequence::Feed(std::uint8_t b) {
  auto keep = [this](std::uint8_t c) {
    if (size < kMaxBytes) bytes[size++] = static_cast<char>(c);
    else overflow = true;
  };
  auto complete = [this] {
    key = overflow ? 0 : KeyOfSequence(Bytes());
    return key != 0 ? KeyMatch::kKey : KeyMatch::kNoKey;
  };
  if (size == 0) {
    if (b != '[' && b != 'O') return KeyMatch::kBroken;
    keep(b);
    return KeyMatch::kMore;
  }
  const bool ss3 = bytes[0] == 'O';
  if (!ss3 && size == 1 && b == '[') {  // ESC [ [: one letter follows
    keep(b);
    return KeyMatch::kMore;
  }
  if (!ss3 && size >= 2 && bytes[1] == '[') {
    if (!IsFinalByte(b)) return KeyMatch::kBroken;
    keep(b);
    return complete();
  }
  if (IsParameterByte(b) || (!ss3 && IsIntermediateByte(b))) {
    keep(b);
    return KeyMatch::kMore;
  }
  if (!IsFinalByte(b)) return KeyMatch::kBroken;
  keep(b);
  return complete();
}
