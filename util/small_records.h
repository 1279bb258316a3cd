// Small records of the board's files, each a byte image of one record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/byte_image.h"
#include "util/pstring.h"

// One record of UserOn.BBS, who is on which line; the rest of the record is
// carried through.
struct UserOnRecord {
  static constexpr std::size_t kSize = 214;
  std::array<std::uint8_t, kSize> bytes{};

  PString<35> Name() const { return image::GetStr<35>(bytes.data(), 0); }
  void SetName(std::string_view v) { image::SetStr<35>(bytes.data(), 0, v); }
  PString<35> Handle() const { return image::GetStr<35>(bytes.data(), 36); }
  void SetHandle(std::string_view v) { image::SetStr<35>(bytes.data(), 36, v); }
  // The node number.
  std::uint8_t Line() const { return image::GetU8(bytes.data(), 72); }
  void SetLine(std::uint8_t v) { image::SetU8(bytes.data(), 72, v); }
  PString<25> City() const { return image::GetStr<25>(bytes.data(), 75); }
  void SetCity(std::string_view v) { image::SetStr<25>(bytes.data(), 75, v); }
};

// One record of LANGUAGE.RA.
struct LanguageRecord {
  static constexpr std::size_t kSize = 466;
  std::array<std::uint8_t, kSize> bytes{};

  PString<20> Name() const { return image::GetStr<20>(bytes.data(), 0); }
  void SetName(std::string_view v) { image::SetStr<20>(bytes.data(), 0, v); }
  // The language file, used as given.
  PString<60> FileName() const { return image::GetStr<60>(bytes.data(), 22); }
  void SetFileName(std::string_view v) { image::SetStr<60>(bytes.data(), 22, v); }
  // Searched first for display files.
  PString<60> TextDir() const { return image::GetStr<60>(bytes.data(), 144); }
  void SetTextDir(std::string_view v) { image::SetStr<60>(bytes.data(), 144, v); }
};

// One record of FGROUPS.RA or MGROUPS.RA.
struct GroupRecord {
  static constexpr std::size_t kSize = 153;
  std::array<std::uint8_t, kSize> bytes{};

  PString<40> Name() const { return image::GetStr<40>(bytes.data(), 2); }
  void SetName(std::string_view v) { image::SetStr<40>(bytes.data(), 2, v); }
};

// The first 6 bytes of MsgInfo.Bbs: the message base's numbers.
struct MsgInfoRecord {
  static constexpr std::size_t kSize = 6;
  std::array<std::uint8_t, kSize> bytes{};

  std::uint16_t LowMsg() const { return image::GetU16(bytes.data(), 0); }
  void SetLowMsg(std::uint16_t v) { image::SetU16(bytes.data(), 0, v); }
  std::uint16_t HighMsg() const { return image::GetU16(bytes.data(), 2); }
  void SetHighMsg(std::uint16_t v) { image::SetU16(bytes.data(), 2, v); }
  std::uint16_t TotalMsgs() const { return image::GetU16(bytes.data(), 4); }
  void SetTotalMsgs(std::uint16_t v) { image::SetU16(bytes.data(), 4, v); }
};
