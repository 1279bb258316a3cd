// The telnet client's terminal type and window size.
#include "tools/lib/telnet_probe.h"

#include <algorithm>
#include <cctype>

namespace {

// Asks a telnet client for its terminal type and window size and picks the answers out of its byte
// stream. Requests opens the exchange; Feed then runs a state machine whose state lasts between
// calls, so a command may be split across reads. Option and SubNegotiation take the finished
// commands and move the two questions towards answered, which Done tests. TerminalTypeWantsUtf8
// stands apart and judges a terminal name alone.
constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr std::uint8_t kBinary = 0, kEcho = 1, kSga = 3;
constexpr std::uint8_t kTtype = 24, kNaws = 31;
constexpr std::uint8_t kTtypeIs = 0, kTtypeSend = 1;

void Put(std::string& out, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) out += static_cast<char>(b);
}

}  // namespace

std::string TelnetProbe::Requests() {
  std::string r;
  Put(r, {kIac, kDo, kTtype, kIac, kDo, kNaws});
  return r;
}

void TelnetProbe::Feed(std::string_view bytes, std::string& reply) {
  for (char ch : bytes) {
    auto b = static_cast<std::uint8_t>(ch);
    switch (rx_) {
      case Rx::kData:
        if (b == kIac) rx_ = Rx::kIac;
        break;
      case Rx::kIac:
        if (b >= kWill) {
          verb_ = b;
          rx_ = Rx::kOption;
        } else if (b == kSb) {
          sub_.clear();
          rx_ = Rx::kSub;
        } else {
          rx_ = Rx::kData;  // IAC IAC (a data byte), NOP, GA and the rest
        }
        break;
      case Rx::kOption:
        Option(verb_, b, reply);
        rx_ = Rx::kData;
        break;
      case Rx::kSub:
        // Bytes past 256 are dropped, but the state stays here until IAC SE, so the rest of a long
        // answer is not taken for data.
        if (b == kIac) rx_ = Rx::kSubIac;
        else if (sub_.size() < 256) sub_ += ch;
        break;
      case Rx::kSubIac:
        if (b == kSe) {
          SubNegotiation();
          rx_ = Rx::kData;
        } else {
          // A 255 inside the answer is sent doubled and stored once; without this a window 255
          // columns wide would have the wrong length.
          if (b == kIac && sub_.size() < 256) sub_ += ch;
          rx_ = Rx::kSub;
        }
        break;
    }
  }
}

void TelnetProbe::Option(std::uint8_t verb, std::uint8_t opt, std::string& reply) {
  if (opt == kTtype || opt == kNaws) {
    Ask& a = opt == kTtype ? ttype_ : naws_;
    // Only the first WILL counts, so a repeated one does not send the request again or undo an
    // answer.
    if (verb == kWill && a == Ask::kAsked) {
      a = Ask::kAgreed;
      // The window size needs no second request: a client that agrees to NAWS sends it by itself.
      if (opt == kTtype) Put(reply, {kIac, kSb, kTtype, kTtypeSend, kIac, kSe});
    } else if (verb == kWont) {
      a = Ask::kAnswered;
    }
    return;  // DO/DONT of them: we tell nothing of ours
  }
  // The options the door negotiates itself, as soon as it starts, are left
  // to it; any other offer or request is refused.
  if (opt == kBinary || opt == kEcho || opt == kSga) return;
  // WONT and DONT get no reply, which keeps the two sides from answering each other without end.
  if (verb == kWill) Put(reply, {kIac, kDont, opt});
  else if (verb == kDo) Put(reply, {kIac, kWont, opt});
}

void TelnetProbe::SubNegotiation() {
  if (sub_.empty()) return;
  auto opt = static_cast<std::uint8_t>(sub_[0]);
  if (opt == kTtype && sub_.size() >= 2 && static_cast<std::uint8_t>(sub_[1]) == kTtypeIs) {
    terminalType_.clear();
    for (std::size_t i = 2; i < sub_.size() && terminalType_.size() < 40; ++i) {
      auto c = static_cast<unsigned char>(sub_[i]);
      if (c >= 0x20 && c < 0x7F) terminalType_ += static_cast<char>(c);
    }
    ttype_ = Ask::kAnswered;
  } else if (opt == kNaws && sub_.size() == 5) {
    auto u = [&](std::size_t i) { return static_cast<std::uint8_t>(sub_[i]); };
    // High byte first: 0, 80, 0, 25 gives 80 columns and 25 rows. A later report replaces an
    // earlier one.
    cols_ = u(1) << 8 | u(2);
    rows_ = u(3) << 8 | u(4);
    naws_ = Ask::kAnswered;
  }
}

// Agreeing is not enough: a client that says WILL and then sends nothing keeps this false, so a
// caller that waits needs its own time limit.
bool TelnetProbe::Done() const { return ttype_ == Ask::kAnswered && naws_ == Ask::kAnswered; }

bool TerminalTypeWantsUtf8(std::string_view terminalType) {
  std::string t(terminalType);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::string_view kUnix[] = {"xterm", "rxvt", "screen", "tmux", "linux", "vt1", "vt2",
                                               "gnome", "konsole", "alacritty", "kitty", "foot", "putty",
                                               "st-", "wezterm", "eterm", "iterm"};
  // Prefixes cover the variants: "xterm-256color" matches "xterm", and "vt100" matches "vt1".
  for (std::string_view prefix : kUnix)
    if (t.substr(0, prefix.size()) == prefix) return true;
  // Compared whole, since "st" as a prefix would take in unrelated names.
  return t == "st";
}
