// Reading the serial driver's port settings from the environment.
#include "platform/link_setting.h"

#include <climits>

#include "platform/host.h"
#include "util/number_parse.h"

namespace host {
namespace {

// Removes prefix from the front of s on a match and leaves s untouched otherwise, so tests can be
// chained on one view. substr clamps to a shorter s, which then simply compares unequal.
bool ConsumePrefix(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

constexpr std::string_view kLoopback = "127.0.0.1";

// "PORT", "HOST:PORT" or "[V6]:PORT" into r; false when it is none of them.
bool ParseTcpTarget(std::string_view s, LinkSetting& r) {
  std::string_view address = kLoopback, port = s;
  if (!s.empty() && s.front() == '[') {
    std::size_t close = s.find(']');
    // Refuses a missing "]", an empty "[]" and anything but a colon right after the bracket:
    // "[::1]" alone leaves an empty piece here and fails.
    if (close == std::string_view::npos || close == 1 || s.substr(close + 1, 1) != ":") return false;
    address = s.substr(1, close - 1);
    port = s.substr(close + 2);
  } else if (std::size_t colon = s.rfind(':'); colon != std::string_view::npos) {
    address = s.substr(0, colon);
    port = s.substr(colon + 1);
    // A bare IPv6 address would be cut at its last colon: brackets are asked for.
    if (address.empty() || address.find(':') != std::string_view::npos) return false;
  }
  // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused as
  // control characters.
  for (char c : address)
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '[' || c == ']') return false;
  // r is written only once the port has passed, so a refused target leaves it as it was.
  std::optional<int> n = ParseDecimal(port, 1, 65535);
  if (!n) return false;
  r.kind = LinkKind::kTcp;
  r.address = std::string(address);
  r.port = *n;
  return true;
}

// The setting of ports whose variable is unset.
struct DefaultPortState {
  LinkSetting setting;  // stdio
};
DefaultPortState defaultPort;

}  // namespace

std::optional<LinkSetting> ParseLinkSetting(std::string_view s) {
  LinkSetting r;
  // Each prefix is tried once, in this order: "telnet:utf8:stdio" leaves "utf8:stdio", which
  // matches no kind below and gives nullopt.
  if (ConsumePrefix(s, "utf8:")) r.charset = WireCharset::kUtf8;
  else if (ConsumePrefix(s, "cp437:")) r.charset = WireCharset::kCp437;
  r.telnet = ConsumePrefix(s, "telnet:");
  if (s == "stdio") {
    r.kind = LinkKind::kStdio;
  } else if (ConsumePrefix(s, "fd:")) {
    std::optional<int> fd = ParseDecimal(s, 0, INT_MAX);
    if (!fd) return std::nullopt;
    r.kind = LinkKind::kDescriptor;
    r.fd = *fd;
  } else if (ConsumePrefix(s, "tcp:")) {
    if (!ParseTcpTarget(s, r)) return std::nullopt;
  } else if (!s.empty() && s[0] == '/') {
    r.kind = LinkKind::kDevice;
    r.path = std::string(s);
  } else {
    return std::nullopt;
  }
  return r;
}

// Writes the prefixes in the order ParseLinkSetting takes them off, so the text can be parsed
// again.
std::string LinkSettingText(const LinkSetting& s) {
  std::string t = s.charset == WireCharset::kUtf8 ? "utf8:" : s.charset == WireCharset::kCp437 ? "cp437:" : "";
  if (s.telnet) t += "telnet:";
  switch (s.kind) {
    case LinkKind::kStdio: return t + "stdio";
    case LinkKind::kDescriptor: return t + "fd:" + std::to_string(s.fd);
    case LinkKind::kDevice: return t + s.path;
    case LinkKind::kTcp: {
      // A colon in the address means IPv6; without brackets ParseTcpTarget would refuse
      // "::1:5000".
      const bool v6 = s.address.find(':') != std::string::npos;
      return t + "tcp:" + (v6 ? "[" + s.address + "]" : s.address) + ":" + std::to_string(s.port);
    }
  }
  return t;
}

std::string LinkSettingName(std::uint16_t port) {
  return "FOSSIL_COM" + std::to_string(static_cast<unsigned>(port) + 1);
}

std::optional<LinkSetting> PortSetting(std::uint16_t port) {
  std::optional<std::string> v = GetEnv(LinkSettingName(port));
  // Only an unset variable falls back to the default; one that is set but malformed gives nullopt.
  if (!v) return defaultPort.setting;
  std::optional<LinkSetting> s = ParseLinkSetting(*v);
  // The character set alone is inherited, not telnet: with a default of "utf8:telnet:stdio",
  // "fd:3" becomes "utf8:fd:3".
  if (s && s->charset == WireCharset::kUnsaid) s->charset = defaultPort.setting.charset;
  return s;
}

void SetDefaultPortSetting(const LinkSetting& setting) { defaultPort.setting = setting; }

const LinkSetting& DefaultPortSetting() { return defaultPort.setting; }

// Drops the default's character set and telnet flag too, not just its connection.
void ResetDefaultPortSetting() { defaultPort = DefaultPortState{}; }

int ParseStallSeconds(std::optional<std::string_view> value) {
  std::optional<int> n = value ? ParseDecimal(*value, 1, INT_MAX) : std::nullopt;
  return n ? *n : kDefaultStallSeconds;
}

int StallSeconds() {
  std::optional<std::string> v = GetEnv("FOSSIL_STALL_SECONDS");
  return v ? ParseStallSeconds(*v) : ParseStallSeconds(std::nullopt);
}

}  // namespace host
