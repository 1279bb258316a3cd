// The image of EXITINFO.BBS, 2363 bytes: the board's session state for the
// door, read at start, changed in place and written back.
//
// The accessors cover the fields the kit uses; every other byte is the
// board's and is written back as it was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/byte_image.h"
#include "util/pstring.h"
#include "util/user_record.h"

struct ExitInfoImage {
  static constexpr std::size_t kSize = 2363;
  static constexpr std::size_t kUserOffset = 241;
  std::array<std::uint8_t, kSize> bytes{};

  // Connect speed; 0 is a local session.
  std::uint16_t BaudRate() const { return image::GetU16(bytes.data(), 0); }
  void SetBaudRate(std::uint16_t v) { image::SetU16(bytes.data(), 0, v); }
  // Calls of the whole system.
  std::int32_t TotalCalls() const { return image::GetI32(bytes.data(), 2); }
  void SetTotalCalls(std::int32_t v) { image::SetI32(bytes.data(), 2, v); }
  PString<35> LastCaller() const { return image::GetStr<35>(bytes.data(), 6); }
  void SetLastCaller(std::string_view v) { image::SetStr<35>(bytes.data(), 6, v); }
  // The caller's own user record.
  UserView User() { return UserView(bytes.data() + kUserOffset); }
  ConstUserView User() const { return ConstUserView(bytes.data() + kUserOffset); }
  // Next event: 1 when one is scheduled, its start as HH:MM, its error level.
  std::uint8_t EventScheduled() const { return image::GetU8(bytes.data(), 1257); }
  void SetEventScheduled(std::uint8_t v) { image::SetU8(bytes.data(), 1257, v); }
  PString<5> EventTime() const { return image::GetStr<5>(bytes.data(), 1258); }
  void SetEventTime(std::string_view v) { image::SetStr<5>(bytes.data(), 1258, v); }
  std::uint8_t EventErrorLevel() const { return image::GetU8(bytes.data(), 1264); }
  void SetEventErrorLevel(std::uint8_t v) { image::SetU8(bytes.data(), 1264, v); }
  // Minutes the caller has left.
  std::uint16_t TimeLimit() const { return image::GetU16(bytes.data(), 1293); }
  void SetTimeLimit(std::uint16_t v) { image::SetU16(bytes.data(), 1293, v); }
  // The caller's record in USERS.BBS, from 0.
  std::int16_t UserRecordNumber() const { return image::GetI16(bytes.data(), 1299); }
  void SetUserRecordNumber(std::int16_t v) { image::SetI16(bytes.data(), 1299, v); }
  // The count a text macro shows.
  std::uint16_t MacroCount() const { return image::GetU16(bytes.data(), 1303); }
  void SetMacroCount(std::uint16_t v) { image::SetU16(bytes.data(), 1303, v); }
  std::uint16_t DownloadLimit() const { return image::GetU16(bytes.data(), 1305); }
  void SetDownloadLimit(std::uint16_t v) { image::SetU16(bytes.data(), 1305, v); }
  // When the file was last written, HH:MM.
  PString<5> WriteTime() const { return image::GetStr<5>(bytes.data(), 1307); }
  void SetWriteTime(std::string_view v) { image::SetStr<5>(bytes.data(), 1307, v); }
  bool WantsChat() const { return image::GetU8(bytes.data(), 1317) != 0; }
  void SetWantsChat(bool v) { image::SetU8(bytes.data(), 1317, v ? 1 : 0); }
  // An error-correcting connection.
  bool ErrorFree() const { return image::GetU8(bytes.data(), 1971) != 0; }
  void SetErrorFree(bool v) { image::SetU8(bytes.data(), 1971, v ? 1 : 0); }
  // The sysop wants the line after this caller.
  bool SysopNext() const { return image::GetU8(bytes.data(), 1972) != 0; }
  void SetSysopNext(bool v) { image::SetU8(bytes.data(), 1972, v ? 1 : 0); }
  bool Emsi() const { return image::GetU8(bytes.data(), 1973) != 0; }
  void SetEmsi(bool v) { image::SetU8(bytes.data(), 1973, v ? 1 : 0); }
  // The status-bar page showing, 1-10; 0 for none.
  std::uint8_t StatusPage() const { return image::GetU8(bytes.data(), 2263); }
  void SetStatusPage(std::uint8_t v) { image::SetU8(bytes.data(), 2263, v); }
  // The caller uses RIP graphics.
  bool Rip() const { return image::GetU8(bytes.data(), 2276) != 0; }
  void SetRip(bool v) { image::SetU8(bytes.data(), 2276, v ? 1 : 0); }
};

static_assert(ExitInfoImage::kUserOffset + kUserRecordSize <= ExitInfoImage::kSize);
