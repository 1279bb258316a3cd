// Reading the serial driver's port settings from the environment.
#include "platform/link_setting.h"

#include <climits>

#include "platform/host.h"
#include "util/number_parse.h"

namespace host {
namespace {

bool ConsumePrefix(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::optional<LinkSetting> ParseLinkSetting(std::string_view s) {
  LinkSetting r;
  r.utf8 = ConsumePrefix(s, "utf8:");
  r.telnet = ConsumePrefix(s, "telnet:");
  if (s == "stdio") {
    r.kind = LinkKind::kStdio;
  } else if (ConsumePrefix(s, "fd:")) {
    std::optional<int> fd = ParseDecimal(s, 0, INT_MAX);
    if (!fd) return std::nullopt;
    r.kind = LinkKind::kDescriptor;
    r.fd = *fd;
  } else if (!s.empty() && s[0] == '/') {
    r.kind = LinkKind::kDevice;
    r.path = std::string(s);
  } else {
    return std::nullopt;
  }
  return r;
}

std::string LinkSettingName(std::uint16_t port) {
  return "FOSSIL_COM" + std::to_string(static_cast<unsigned>(port) + 1);
}

std::optional<LinkSetting> PortSetting(std::uint16_t port) {
  std::optional<std::string> v = GetEnv(LinkSettingName(port));
  return ParseLinkSetting(v ? *v : std::string("stdio"));
}

int ParseStallSeconds(std::optional<std::string_view> value) {
  std::optional<int> n = value ? ParseDecimal(*value, 1, INT_MAX) : std::nullopt;
  return n ? *n : kDefaultStallSeconds;
}

int StallSeconds() {
  std::optional<std::string> v = GetEnv("FOSSIL_STALL_SECONDS");
  return v ? ParseStallSeconds(*v) : ParseStallSeconds(std::nullopt);
}

}  // namespace host
