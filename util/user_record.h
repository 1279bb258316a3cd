// The user record of USERS.BBS, 1016 bytes, also embedded in EXITINFO.BBS.
//
// A view reads and writes the fields the system uses at their offsets in a
// record image owned elsewhere (a UserRecord, a page buffer slot, the drop
// file image); every other byte belongs to the board and stays as it is.
// Numbers are little-endian; strings are length byte and room.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "util/byte_image.h"
#include "util/pstring.h"

constexpr std::size_t kUserRecordSize = 1016;

template <class Byte>
class BasicUserView {
  static_assert(std::is_same_v<std::remove_const_t<Byte>, std::uint8_t>);
  static constexpr bool kWritable = !std::is_const_v<Byte>;

 public:
  static constexpr std::size_t kSize = kUserRecordSize;

  // p points at the first of kSize bytes that outlive the view.
  explicit BasicUserView(Byte* p) : p_(p) {}
  operator BasicUserView<const std::uint8_t>() const requires kWritable {  // NOLINT: as a pointer converts
    return BasicUserView<const std::uint8_t>(p_);
  }
  Byte* Data() const { return p_; }

  PString<35> Name() const { return image::GetStr<35>(p_, 0); }
  void SetName(std::string_view v) const requires kWritable { image::SetStr<35>(p_, 0, v); }
  // City or group
  PString<25> Location() const { return image::GetStr<25>(p_, 36); }
  void SetLocation(std::string_view v) const requires kWritable { image::SetStr<25>(p_, 36, v); }
  // Address lines (private)
  PString<50> Address1() const { return image::GetStr<50>(p_, 113); }
  void SetAddress1(std::string_view v) const requires kWritable { image::SetStr<50>(p_, 113, v); }
  PString<50> Address2() const { return image::GetStr<50>(p_, 164); }
  void SetAddress2(std::string_view v) const requires kWritable { image::SetStr<50>(p_, 164, v); }
  PString<50> Address3() const { return image::GetStr<50>(p_, 215); }
  void SetAddress3(std::string_view v) const requires kWritable { image::SetStr<50>(p_, 215, v); }
  // The alias
  PString<35> Handle() const { return image::GetStr<35>(p_, 266); }
  void SetHandle(std::string_view v) const requires kWritable { image::SetStr<35>(p_, 266, v); }
  // The sysop's comment
  PString<80> Comment() const { return image::GetStr<80>(p_, 302); }
  void SetComment(std::string_view v) const requires kWritable { image::SetStr<80>(p_, 302, v); }
  // Phone numbers (private)
  PString<15> DataPhone() const { return image::GetStr<15>(p_, 387); }
  void SetDataPhone(std::string_view v) const requires kWritable { image::SetStr<15>(p_, 387, v); }
  PString<15> VoicePhone() const { return image::GetStr<15>(p_, 403); }
  void SetVoicePhone(std::string_view v) const requires kWritable { image::SetStr<15>(p_, 403, v); }
  // HH:MM
  PString<5> LastCallTime() const { return image::GetStr<5>(p_, 419); }
  void SetLastCallTime(std::string_view v) const requires kWritable { image::SetStr<5>(p_, 419, v); }
  // MM-DD-YY
  PString<8> LastCallDate() const { return image::GetStr<8>(p_, 425); }
  void SetLastCallDate(std::string_view v) const requires kWritable { image::SetStr<8>(p_, 425, v); }
  // Bit 3: the terminal takes ANSI
  std::uint8_t Attribute1() const { return image::GetU8(p_, 434); }
  void SetAttribute1(std::uint8_t v) const requires kWritable { image::SetU8(p_, 434, v); }
  // Bit 1: the terminal takes AVATAR
  std::uint8_t Attribute2() const { return image::GetU8(p_, 435); }
  void SetAttribute2(std::uint8_t v) const requires kWritable { image::SetU8(p_, 435, v); }
  // Flag set i (0 = A .. 3 = D), eight flags a byte; other sets read 0.
  std::uint8_t FlagSet(int i) const { return InSet(i) ? image::GetU8(p_, 436 + i) : 0; }
  void SetFlagSet(int i, std::uint8_t v) const requires kWritable {
    if (InSet(i)) image::SetU8(p_, 436 + i, v);
  }
  std::int32_t NetmailCredit() const { return image::GetI32(p_, 440); }
  void SetNetmailCredit(std::int32_t v) const requires kWritable { image::SetI32(p_, 440, v); }
  std::uint16_t MsgsPosted() const { return image::GetU16(p_, 448); }
  void SetMsgsPosted(std::uint16_t v) const requires kWritable { image::SetU16(p_, 448, v); }
  // Security level
  std::uint16_t Security() const { return image::GetU16(p_, 450); }
  void SetSecurity(std::uint16_t v) const requires kWritable { image::SetU16(p_, 450, v); }
  // Highest message read
  std::int32_t HighRead() const { return image::GetI32(p_, 452); }
  void SetHighRead(std::int32_t v) const requires kWritable { image::SetI32(p_, 452, v); }
  std::int32_t TimesCalled() const { return image::GetI32(p_, 456); }
  void SetTimesCalled(std::int32_t v) const requires kWritable { image::SetI32(p_, 456, v); }
  // Files
  std::int32_t Uploads() const { return image::GetI32(p_, 460); }
  void SetUploads(std::int32_t v) const requires kWritable { image::SetI32(p_, 460, v); }
  std::int32_t Downloads() const { return image::GetI32(p_, 464); }
  void SetDownloads(std::int32_t v) const requires kWritable { image::SetI32(p_, 464, v); }
  // Kilobytes
  std::int32_t UploadsK() const { return image::GetI32(p_, 468); }
  void SetUploadsK(std::int32_t v) const requires kWritable { image::SetI32(p_, 468, v); }
  std::int32_t DownloadsK() const { return image::GetI32(p_, 472); }
  void SetDownloadsK(std::int32_t v) const requires kWritable { image::SetI32(p_, 472, v); }
  // Minutes used today
  std::int16_t MinutesUsed() const { return image::GetI16(p_, 480); }
  void SetMinutesUsed(std::int16_t v) const requires kWritable { image::SetI16(p_, 480, v); }
  // Lines on the user's screen
  std::uint16_t ScreenLength() const { return image::GetU16(p_, 482); }
  void SetScreenLength(std::uint16_t v) const requires kWritable { image::SetU16(p_, 482, v); }
  // User group
  std::uint16_t Group() const { return image::GetU16(p_, 485); }
  void SetGroup(std::uint16_t v) const requires kWritable { image::SetU16(p_, 485, v); }
  // Dates as MM-DD-YY; BirthDate is private
  PString<8> FirstCallDate() const { return image::GetStr<8>(p_, 887); }
  void SetFirstCallDate(std::string_view v) const requires kWritable { image::SetStr<8>(p_, 887, v); }
  PString<8> BirthDate() const { return image::GetStr<8>(p_, 896); }
  void SetBirthDate(std::string_view v) const requires kWritable { image::SetStr<8>(p_, 896, v); }
  PString<8> SubscriptionDate() const { return image::GetStr<8>(p_, 905); }
  void SetSubscriptionDate(std::string_view v) const requires kWritable { image::SetStr<8>(p_, 905, v); }
  std::uint8_t LanguageNumber() const { return image::GetU8(p_, 915); }
  void SetLanguageNumber(std::uint8_t v) const requires kWritable { image::SetU8(p_, 915, v); }
  std::uint8_t DateFormat() const { return image::GetU8(p_, 916); }
  void SetDateFormat(std::uint8_t v) const requires kWritable { image::SetU8(p_, 916, v); }
  // Name mail is forwarded to
  PString<35> ForwardTo() const { return image::GetStr<35>(p_, 917); }
  void SetForwardTo(std::string_view v) const requires kWritable { image::SetStr<35>(p_, 917, v); }
  // Current areas
  std::uint16_t MsgArea() const { return image::GetU16(p_, 953); }
  void SetMsgArea(std::uint16_t v) const requires kWritable { image::SetU16(p_, 953, v); }
  std::uint16_t FileArea() const { return image::GetU16(p_, 955); }
  void SetFileArea(std::uint16_t v) const requires kWritable { image::SetU16(p_, 955, v); }
  // Transfer protocol letter
  char DefaultProtocol() const { return static_cast<char>(image::GetU8(p_, 957)); }
  void SetDefaultProtocol(char v) const requires kWritable { image::SetU8(p_, 957, static_cast<std::uint8_t>(v)); }
  std::uint16_t FileGroup() const { return image::GetU16(p_, 958); }
  void SetFileGroup(std::uint16_t v) const requires kWritable { image::SetU16(p_, 958, v); }
  // 1 for male
  std::uint8_t Sex() const { return image::GetU8(p_, 961); }
  void SetSex(std::uint8_t v) const requires kWritable { image::SetU8(p_, 961, v); }
  std::uint16_t MsgGroup() const { return image::GetU16(p_, 966); }
  void SetMsgGroup(std::uint16_t v) const requires kWritable { image::SetU16(p_, 966, v); }

 private:
  static bool InSet(int i) { return i >= 0 && i < 4; }
  Byte* p_;
};

using UserView = BasicUserView<std::uint8_t>;
using ConstUserView = BasicUserView<const std::uint8_t>;

// One record held by value, read and written straight through bytes.
struct UserRecord {
  std::array<std::uint8_t, kUserRecordSize> bytes{};
  UserView View() { return UserView(bytes.data()); }
  ConstUserView View() const { return ConstUserView(bytes.data()); }
};
