// The settings of the serial driver's ports: FOSSIL_COM<n> and FOSSIL_STALL_SECONDS.
//
// Which connection stands behind port p (COM p+1) is the environment
// variable FOSSIL_COM<p+1>:
//   stdio      standard input and output (the default when the variable is unset)
//   fd:N       descriptor N, a socket or terminal the board left open; N is
//              decimal digits only (ParseDecimal), at most INT_MAX
//   /dev/...   a serial device: any absolute path, opened by the driver
// The connection may be prefixed by "telnet:" (telnet is spoken on it) and, in
// front of everything, by "utf8:" (CP437 inside, UTF-8 on the wire), as in
// "utf8:telnet:fd:3": each prefix at most once and in that order. Anything
// else names no connection, and the port does not open.
//
// FOSSIL_STALL_SECONDS is how long output may stand still while the driver
// waits for room before the caller counts as gone: whole seconds from 1 to
// INT_MAX; unset or anything else is kDefaultStallSeconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class LinkKind : std::uint8_t { kStdio, kDescriptor, kDevice };

struct LinkSetting {
  LinkKind kind = LinkKind::kStdio;
  int fd = -1;          // kDescriptor: the descriptor
  std::string path;     // kDevice: the device's path
  bool telnet = false;  // telnet is spoken on the connection
  bool utf8 = false;    // UTF-8 on the wire, CP437 inside

  bool operator==(const LinkSetting&) const = default;
};

// The setting a FOSSIL_COM<n> value names; nullopt when it names none.
std::optional<LinkSetting> ParseLinkSetting(std::string_view value);

// The variable that holds port's setting: "FOSSIL_COM1" for port 0.
std::string LinkSettingName(std::uint16_t port);

// Port's setting as the environment gives it ("stdio" when unset).
std::optional<LinkSetting> PortSetting(std::uint16_t port);

constexpr int kDefaultStallSeconds = 30;

// The stall bound a FOSSIL_STALL_SECONDS value gives (nullopt: unset).
int ParseStallSeconds(std::optional<std::string_view> value);

// The stall bound as the environment gives it.
int StallSeconds();

}  // namespace host
