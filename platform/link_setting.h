// The settings of the serial driver's ports: FOSSIL_COM<n> and FOSSIL_STALL_SECONDS.
//
// Which connection stands behind port p (COM p+1) is the environment
// variable FOSSIL_COM<p+1>:
//   stdio      standard input and output (the default when the variable is unset)
//   fd:N       descriptor N, a socket or terminal the board left open; N is
//              decimal digits only (ParseDecimal), at most INT_MAX
//   /dev/...   a serial device: any absolute path, opened by the driver
//   tcp:PORT, tcp:HOST:PORT
//              a TCP connection the driver makes to a board that waits for the
//              door to connect back; PORT alone is this machine (127.0.0.1),
//              any other host only when named; an IPv6 address goes in
//              brackets ("tcp:[::1]:5000"); PORT is 1 to 65535
// The connection may be prefixed by "telnet:" (telnet is spoken on it) and, in
// front of everything, by "utf8:" (CP437 inside, UTF-8 on the wire) or
// "cp437:" (CP437 on the wire, said outright), as in "utf8:telnet:fd:3":
// each prefix at most once and in that order. Without either the wire's
// character set is unsaid: the command line's, else CP437 until the
// caller's terminal shows it UTF-8 (start-up asks it). Anything else names
// no connection, and the port does not open.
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

enum class LinkKind : std::uint8_t { kStdio, kDescriptor, kDevice, kTcp };

// The character set of the wire, as a setting says it.
enum class WireCharset : std::uint8_t {
  kUnsaid,  // neither prefix: CP437 unless the caller's terminal is found to show UTF-8
  kCp437,   // "cp437:"
  kUtf8,    // "utf8:": UTF-8 on the wire, CP437 inside
};

struct LinkSetting {
  LinkKind kind = LinkKind::kStdio;
  int fd = -1;          // kDescriptor: the descriptor
  std::string path;     // kDevice: the device's path
  std::string address;  // kTcp: the host to connect to
  int port = 0;         // kTcp: its port
  bool telnet = false;  // telnet is spoken on the connection
  WireCharset charset = WireCharset::kUnsaid;

  bool operator==(const LinkSetting&) const = default;
};

// The setting a FOSSIL_COM<n> value names; nullopt when it names none.
std::optional<LinkSetting> ParseLinkSetting(std::string_view value);

// The setting as FOSSIL_COM<n> would write it ("utf8:tcp:127.0.0.1:5000").
std::string LinkSettingText(const LinkSetting& setting);

// The setting that stands for every port whose FOSSIL_COM<n> is unset (what
// SetDefaultPortSetting gave, "stdio" until then).
const LinkSetting& DefaultPortSetting();

// The variable that holds port's setting: "FOSSIL_COM1" for port 0.
std::string LinkSettingName(std::uint16_t port);

// Port's setting as the environment gives it; when its variable is unset,
// the default set by SetDefaultPortSetting ("stdio" until one is set). A
// variable that says no character set takes the default's (the command
// line's --utf8 holds for whatever connection the port uses).
std::optional<LinkSetting> PortSetting(std::uint16_t port);

// The setting of every port whose FOSSIL_COM<n> is unset: start-up puts here
// the connection the board handed the door (a socket, a board to connect
// back to); the variable still overrides it.
void SetDefaultPortSetting(const LinkSetting& setting);
// Back to "stdio".
void ResetDefaultPortSetting();

constexpr int kDefaultStallSeconds = 30;

// The stall bound a FOSSIL_STALL_SECONDS value gives (nullopt: unset).
int ParseStallSeconds(std::optional<std::string_view> value);

// The stall bound as the environment gives it.
int StallSeconds();

}  // namespace host
