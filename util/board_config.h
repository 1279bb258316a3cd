// The images of the start of CONFIG.RA (6331 bytes) and MODEM.RA (1159 bytes),
// read once and then read field by field.
//
// Directory fields are stored as the board wrote them (with or without a
// trailing separator); callers pass them through AddBackslash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/byte_image.h"
#include "util/pstring.h"

struct ConfigRaImage {
  static constexpr std::size_t kSize = 6331;
  std::array<std::uint8_t, kSize> bytes{};

  // Below 0x200 the configuration is too old.
  std::uint16_t Version() const { return image::GetU16(bytes.data(), 0); }
  void SetVersion(std::uint16_t v) { image::SetU16(bytes.data(), 0, v); }
  // The sysop's paging hours as HH:MM, day 0 (Sunday) to 6; another day reads
  // empty and is not written.
  PString<5> PagingStart(int day) const { return IsDay(day) ? image::GetStr<5>(bytes.data(), 595 + 6 * day) : PString<5>(); }
  void SetPagingStart(int day, std::string_view v) { if (IsDay(day)) image::SetStr<5>(bytes.data(), 595 + 6 * day, v); }
  PString<5> PagingEnd(int day) const { return IsDay(day) ? image::GetStr<5>(bytes.data(), 637 + 6 * day) : PString<5>(); }
  void SetPagingEnd(int day, std::string_view v) { if (IsDay(day)) image::SetStr<5>(bytes.data(), 637 + 6 * day, v); }
  // The board's text files, searched by DisplayFile.
  PString<60> TextDir() const { return image::GetStr<60>(bytes.data(), 812); }
  void SetTextDir(std::string_view v) { image::SetStr<60>(bytes.data(), 812, v); }
  // Holds MsgInfo.Bbs and Users.Bbs.
  PString<60> MsgBaseDir() const { return image::GetStr<60>(bytes.data(), 995); }
  void SetMsgBaseDir(std::string_view v) { image::SetStr<60>(bytes.data(), 995, v); }
  // Becomes BbsDir.
  PString<60> SystemDir() const { return image::GetStr<60>(bytes.data(), 1056); }
  void SetSystemDir(std::string_view v) { image::SetStr<60>(bytes.data(), 1056, v); }
  PString<60> LogFileName() const { return image::GetStr<60>(bytes.data(), 1410); }
  void SetLogFileName(std::string_view v) { image::SetStr<60>(bytes.data(), 1410, v); }
  // Console switches copied at start-up.
  std::uint8_t DirectScreenWrites() const { return image::GetU8(bytes.data(), 1475); }
  void SetDirectScreenWrites(std::uint8_t v) { image::SetU8(bytes.data(), 1475, v); }
  std::uint8_t SnowCheck() const { return image::GetU8(bytes.data(), 1476); }
  void SetSnowCheck(std::uint8_t v) { image::SetU8(bytes.data(), 1476, v); }
  // The switch that text macro code 24 reads.
  std::uint8_t AllowCommands() const { return image::GetU8(bytes.data(), 1496); }
  void SetAllowCommands(std::uint8_t v) { image::SetU8(bytes.data(), 1496, v); }
  // Status bar colours; the attribute is fore + 16 * back.
  std::uint8_t StatusBarFore() const { return image::GetU8(bytes.data(), 1524); }
  void SetStatusBarFore(std::uint8_t v) { image::SetU8(bytes.data(), 1524, v); }
  std::uint8_t StatusBarBack() const { return image::GetU8(bytes.data(), 1525); }
  void SetStatusBarBack(std::uint8_t v) { image::SetU8(bytes.data(), 1525, v); }
  // Colours of the blinking "[WANTS CHAT]" mark.
  std::uint8_t ChatMarkFore() const { return image::GetU8(bytes.data(), 1528); }
  void SetChatMarkFore(std::uint8_t v) { image::SetU8(bytes.data(), 1528, v); }
  std::uint8_t ChatMarkBack() const { return image::GetU8(bytes.data(), 1529); }
  void SetChatMarkBack(std::uint8_t v) { image::SetU8(bytes.data(), 1529, v); }
  // Non-zero: each node keeps its own drop and node files.
  std::uint8_t MultiNode() const { return image::GetU8(bytes.data(), 1538); }
  void SetMultiNode(std::uint8_t v) { image::SetU8(bytes.data(), 1538, v); }
  // Non-zero: log lines without the date and node field.
  std::uint8_t LogStyle() const { return image::GetU8(bytes.data(), 1547); }
  void SetLogStyle(std::uint8_t v) { image::SetU8(bytes.data(), 1547, v); }
  // UserDoes and NODE files; empty means BbsDir.
  PString<60> NodeFileDir() const { return image::GetStr<60>(bytes.data(), 3027); }
  void SetNodeFileDir(std::string_view v) { image::SetStr<60>(bytes.data(), 3027, v); }

 private:
  static bool IsDay(int day) { return day >= 0 && day < 7; }
};

struct ModemRaImage {
  static constexpr std::size_t kSize = 1159;
  std::array<std::uint8_t, kSize> bytes{};

  // Non-zero: a purge also sends a 250 ms break.
  std::uint8_t BreakOnPurge() const { return image::GetU8(bytes.data(), 10); }
  void SetBreakOnPurge(std::uint8_t v) { image::SetU8(bytes.data(), 10, v); }
  // Shown after the connect speed on an error-correcting connection.
  PString<15> ConnectSuffix() const { return image::GetStr<15>(bytes.data(), 843); }
  void SetConnectSuffix(std::string_view v) { image::SetStr<15>(bytes.data(), 843, v); }
};
