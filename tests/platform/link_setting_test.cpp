// The serial driver's port settings, parsed without opening anything.
#include "platform/link_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using host::LinkKind;
using host::LinkSetting;

LinkSetting Setting(LinkKind kind, int fd, std::string path, bool telnet, bool utf8) {
  LinkSetting s;
  s.kind = kind;
  s.fd = fd;
  s.path = std::move(path);
  s.telnet = telnet;
  s.utf8 = utf8;
  return s;
}

TEST(LinkSettingTest, ValuesAndWhatTheyName) {
  struct Case {
    const char* value;
    std::optional<LinkSetting> want;
  };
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
      // Names of nothing: the number's rules, the prefixes' order, exact words.
      {"fd:2147483648", std::nullopt},
      {"fd: 3", std::nullopt},
      {"fd:+3", std::nullopt},
      {"stdio ", std::nullopt},
      {"STDIO", std::nullopt},
      {"utf8:utf8:stdio", std::nullopt},
      {"telnet:telnet:fd:3", std::nullopt},
      {"utf8:telnet:", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(host::ParseLinkSetting(c.value), c.want);
  }
}

TEST(LinkSettingTest, StallSecondsAndTheirDefault) {
  struct Case {
    std::optional<std::string> value;
    int want;
  };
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

TEST(LinkSettingTest, EachPortHasItsComNumbersVariable) {
  EXPECT_EQ(host::LinkSettingName(0), "FOSSIL_COM1");
  EXPECT_EQ(host::LinkSettingName(9), "FOSSIL_COM10");
  EXPECT_EQ(host::LinkSettingName(255), "FOSSIL_COM256");
  EXPECT_EQ(host::LinkSettingName(65535), "FOSSIL_COM65536");
}

}  // namespace
