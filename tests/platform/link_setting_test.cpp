// The serial driver's port settings, parsed without opening anything.
#include "platform/link_setting.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace {

using host::LinkKind;
using host::LinkSetting;
using host::WireCharset;

// Builds the value a parse is expected to give. Fields not passed here, such as address and port,
// keep the defaults of LinkSetting, so a comparison with the parser's result also checks that it
// left them alone.
LinkSetting Setting(LinkKind kind, int fd, std::string path, bool telnet, bool utf8) {
  LinkSetting s;
  s.kind = kind;
  s.fd = fd;
  s.path = std::move(path);
  s.telnet = telnet;
  // Without utf8 the charset stays as LinkSetting starts it, which is how a value with no charset
  // prefix is expected to parse. Cp437() sets it explicitly for values that carry the prefix.
  if (utf8) s.charset = WireCharset::kUtf8;
  return s;
}

// The setting with CP437 said outright.
LinkSetting Cp437(LinkSetting s) {
  s.charset = WireCharset::kCp437;
  return s;
}

// A TCP setting carries its target in address and port, so the descriptor stays -1 and the path
// empty.
LinkSetting Tcp(std::string address, int port, bool telnet, bool utf8 = false) {
  LinkSetting s = Setting(LinkKind::kTcp, -1, "", telnet, utf8);
  s.address = std::move(address);
  s.port = port;
  return s;
}

TEST(LinkSettingTest, ValuesAndWhatTheyName) {
  struct Case {
    const char* value;
    // std::nullopt means the parser must refuse the value.
    std::optional<LinkSetting> want;
  };
  // The rows fix the grammar: at most one charset prefix, then at most one telnet prefix, then the
  // connection. Descriptor numbers are decimal and may have leading zeros, so fd:007 is 7;
  // 2147483647 is accepted and one more is refused. TCP ports run from 1 to 65535.
  const Case cases[] = {
      {"stdio", Setting(LinkKind::kStdio, -1, "", false, false)},
      {"utf8:telnet:stdio", Setting(LinkKind::kStdio, -1, "", true, true)},
      {"fd:0", Setting(LinkKind::kDescriptor, 0, "", false, false)},
      {"fd:007", Setting(LinkKind::kDescriptor, 7, "", false, false)},
      {"telnet:fd:3", Setting(LinkKind::kDescriptor, 3, "", true, false)},
      {"utf8:fd:2147483647", Setting(LinkKind::kDescriptor, 2147483647, "", false, true)},
      {"/dev/ttyS1", Setting(LinkKind::kDevice, -1, "/dev/ttyS1", false, false)},
      {"utf8:telnet:/dev/ttyUSB0", Setting(LinkKind::kDevice, -1, "/dev/ttyUSB0", true, true)},
      {"telnet:/", Setting(LinkKind::kDevice, -1, "/", true, false)},  // any absolute path
      {"cp437:fd:3", Cp437(Setting(LinkKind::kDescriptor, 3, "", false, false))},
      {"cp437:telnet:stdio", Cp437(Setting(LinkKind::kStdio, -1, "", true, false))},
      // Names of nothing: the number's rules, the prefixes' order, exact words.
      {"fd:2147483648", std::nullopt},
      {"fd: 3", std::nullopt},
      {"fd:+3", std::nullopt},
      {"stdio ", std::nullopt},
      {"STDIO", std::nullopt},
      {"utf8:utf8:stdio", std::nullopt},
      {"telnet:telnet:fd:3", std::nullopt},
      {"utf8:telnet:", std::nullopt},
      {"utf8:cp437:fd:3", std::nullopt},
      {"cp437:utf8:fd:3", std::nullopt},
      {"telnet:cp437:fd:3", std::nullopt},
      {"CP437:fd:3", std::nullopt},
      // A board to connect back to: a port alone is this machine.
      {"tcp:5000", Tcp("127.0.0.1", 5000, false)},
      {"tcp:127.0.0.1:65535", Tcp("127.0.0.1", 65535, false)},
      {"tcp:bbs.example.org:1", Tcp("bbs.example.org", 1, false)},
      {"tcp:[::1]:2323", Tcp("::1", 2323, false)},
      {"utf8:telnet:tcp:10.0.0.2:23", Tcp("10.0.0.2", 23, true, true)},
      {"tcp:", std::nullopt},
      {"tcp:0", std::nullopt},
      {"tcp:65536", std::nullopt},
      {"tcp:host:", std::nullopt},
      {"tcp::5000", std::nullopt},
      {"tcp:::1:5000", std::nullopt},  // an IPv6 address goes in brackets
      {"tcp:[::1]5000", std::nullopt},
      {"tcp:[]:5000", std::nullopt},
      {"tcp:a b:5000", std::nullopt},
      {"tcp:5000 ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(host::ParseLinkSetting(c.value), c.want);
    // What a setting names, written back, is the same setting.
    if (c.want) {
      EXPECT_EQ(host::ParseLinkSetting(host::LinkSettingText(*c.want)), c.want);
    }
  }
}

TEST(LinkSettingTest, StallSecondsAndTheirDefault) {
  struct Case {
    std::optional<std::string> value;
    int want;
  };
  // An unset variable, zero, a number above 2147483647 and anything but plain digits all give the
  // default. Leading zeros do not mean octal: 0300 is 300.
  const Case cases[] = {
      {std::nullopt, host::kDefaultStallSeconds},
      {"1", 1},
      {"0300", 300},
      {"2147483647", 2147483647},
      {"0", host::kDefaultStallSeconds},
      {"2147483648", host::kDefaultStallSeconds},
      {"", host::kDefaultStallSeconds},
      {"-5", host::kDefaultStallSeconds},
      {"5s", host::kDefaultStallSeconds},
      {" 5", host::kDefaultStallSeconds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    EXPECT_EQ(host::ParseStallSeconds(c.value), c.want);
  }
}

// Start-up names the connection the board handed over; a port's variable
// still overrides it, and a reset gives standard input and output back. The
// character set the command line gave holds for the variable's connection
// too, unless the variable says one itself.
TEST(LinkSettingTest, TheDefaultStandsWhereNoVariableIsSet) {
  // Variables inherited from the environment would override the default under test, so both are
  // cleared first. Port 0 then shows the default itself, and port 1 the variable set for it.
  unsetenv("FOSSIL_COM1");
  unsetenv("FOSSIL_COM2");
  setenv("FOSSIL_COM2", "fd:7", 1);
  LinkSetting socket = Setting(LinkKind::kDescriptor, 9, "", false, true);
  host::SetDefaultPortSetting(socket);
  EXPECT_EQ(host::PortSetting(0), socket);
  EXPECT_EQ(host::PortSetting(1), Setting(LinkKind::kDescriptor, 7, "", false, true));
  setenv("FOSSIL_COM2", "cp437:telnet:fd:7", 1);
  EXPECT_EQ(host::PortSetting(1), Cp437(Setting(LinkKind::kDescriptor, 7, "", true, false)));
  // This default names no charset, so the same fd:7 that came out as UTF-8 above now has none: the
  // charset is taken from the default in force at the call.
  host::SetDefaultPortSetting(Setting(LinkKind::kStdio, -1, "", false, false));
  setenv("FOSSIL_COM2", "fd:7", 1);
  EXPECT_EQ(host::PortSetting(1), Setting(LinkKind::kDescriptor, 7, "", false, false)) << "still unsaid";
  setenv("FOSSIL_COM2", "bogus", 1);
  EXPECT_EQ(host::PortSetting(1), std::nullopt) << "a bad variable is no fallback to the default";
  // The default and the environment belong to the whole process, so both are put back for tests
  // that run after this one.
  host::ResetDefaultPortSetting();
  EXPECT_EQ(host::PortSetting(0), Setting(LinkKind::kStdio, -1, "", false, false));
  unsetenv("FOSSIL_COM2");
}

TEST(LinkSettingTest, EachPortHasItsComNumbersVariable) {
  // Ports count from 0 and the variables from 1, so port 9 reads FOSSIL_COM10. The last case needs
  // arithmetic wider than 16 bits, where 65535 + 1 would wrap to 0.
  EXPECT_EQ(host::LinkSettingName(0), "FOSSIL_COM1");
  EXPECT_EQ(host::LinkSettingName(9), "FOSSIL_COM10");
  EXPECT_EQ(host::LinkSettingName(255), "FOSSIL_COM256");
  EXPECT_EQ(host::LinkSettingName(65535), "FOSSIL_COM65536");
}

}  // namespace
