// The board's records as byte images: every field at its offset, little-
// endian, with the board's bytes around the fields left as they were.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "util/board_config.h"
#include "util/exit_info.h"
#include "util/small_records.h"
#include "util/user_record.h"

namespace {

using namespace std::string_literals;

// One field: its raw bytes at offset after set, and a check that the getter
// reads back what set stored.
template <class Image>
struct Field {
  const char* name;
  // Counted from the start of the image, so a field of a record nested in a larger one adds the
  // offset of that record.
  std::size_t offset;
  // The exact bytes expected, with the length byte in front for a string. Its size also decides
  // how many bytes the field may change. A value with a zero byte in it needs the s suffix,
  // because a plain literal would end there: "\x0B\x00\x00\x00"s is four bytes, without the suffix
  // just one.
  std::string raw;
  // Must store the same value that raw and reads expect. It gets the image shared by the whole
  // table, so it has to leave the other fields alone.
  std::function<void(Image&)> set;
  // Covers what the raw bytes can't show, such as whether a number is read back with its sign.
  std::function<bool(const Image&)> reads;
};

// Copies n bytes out of the image without checking the range; CheckFields asserts that the field
// fits before it calls this.
template <class Image>
std::string RawAt(const Image& im, std::size_t offset, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(im.bytes.data() + offset), n);
}

// Sets every field on a pattern-filled image; checks the raw bytes and the
// getters of each field, and that no byte outside the fields changed.
template <class Image>
void CheckFields(const std::vector<Field<Image>>& fields) {
  Image im;
  // The pattern differs from one byte to the next (A5, A4, A7, A6 and so on), so a byte that was
  // cleared or moved stands out from one left alone. It repeats every 256 bytes, since just the
  // low 8 bits of the result are stored.
  for (std::size_t i = 0; i < im.bytes.size(); ++i) im.bytes[i] = static_cast<std::uint8_t>(0xA5 ^ i);
  // Has to be taken after the pattern is filled in and before the first set, as it is what the
  // untouched bytes are compared with at the end.
  const Image before = im;
  // Every set runs before the first check. If two fields overlapped, the later one would spoil the
  // bytes of the earlier one and the raw comparison below would find it; setting and checking
  // field by field would miss that.
  for (const auto& f : fields) f.set(im);

  // Marks the bytes that a field of the table accounts for. What is still false after the loop
  // must hold the pattern.
  std::vector<bool> owned(im.bytes.size(), false);
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    // Keeps RawAt and the marking below inside the image. A field may end exactly at the last
    // byte. A failure here returns from CheckFields alone, so the calling test goes on with its
    // next table.
    ASSERT_LE(f.offset + f.raw.size(), im.bytes.size());
    EXPECT_EQ(RawAt(im, f.offset, f.raw.size()), f.raw) << "at offset " << f.offset;
    EXPECT_TRUE(f.reads(im));
    // Marks the bytes of raw, not the full room of the field. For the name Alice that is 0 to 5,
    // so bytes 6 to 35 must still hold the pattern: a setter that pads the rest of a string with
    // zeros or spaces fails in the loop below.
    for (std::size_t i = 0; i < f.raw.size(); ++i) owned[f.offset + i] = true;
  }
  for (std::size_t i = 0; i < im.bytes.size(); ++i) {
    if (owned[i]) continue;
    EXPECT_EQ(im.bytes[i], before.bytes[i]) << "byte " << i << " changed";
  }
}

// The user record through a view, so the same table serves USERS.BBS records
// and the copy inside EXITINFO.BBS.
struct UserImage {
  // The member has to be called bytes, as CheckFields and RawAt reach into the image by that name.
  std::array<std::uint8_t, kUserRecordSize> bytes{};
};

std::vector<Field<UserImage>> UserFields() {
  // The views are made anew in each call, over whichever image CheckFields passes in. The table
  // entries capture w and c by value because the returned functions outlive this call; captured by
  // reference they would dangle.
  auto w = [](UserImage& r) { return UserView(r.bytes.data()); };
  auto c = [](const UserImage& r) { return ConstUserView(r.bytes.data()); };
  using I = UserImage;
  // A string is split after its length byte where the text starts with a hex digit, since the
  // escape would swallow it: "\x05" followed directly by Alice would begin with the byte 0x5A. The
  // numbers show byte order and sign. Security 0x1234 is stored as 34 12, and NetmailCredit
  // -100000 is 0xFFFE7960, stored as 60 79 FE FF. MsgsPosted and MinutesUsed both store FE FF, yet
  // one must read back as 65534 and the other as -2.
  return {
      {"Name", 0, "\x05" "Alice", [=](I& r) { w(r).SetName("Alice"); }, [=](const I& r) { return c(r).Name() == "Alice"; }},
      {"Location", 36, "\x04Oslo", [=](I& r) { w(r).SetLocation("Oslo"); }, [=](const I& r) { return c(r).Location() == "Oslo"; }},
      {"Address1", 113, "\x02" "a1", [=](I& r) { w(r).SetAddress1("a1"); }, [=](const I& r) { return c(r).Address1() == "a1"; }},
      {"Address2", 164, "\x02" "a2", [=](I& r) { w(r).SetAddress2("a2"); }, [=](const I& r) { return c(r).Address2() == "a2"; }},
      {"Address3", 215, "\x02" "a3", [=](I& r) { w(r).SetAddress3("a3"); }, [=](const I& r) { return c(r).Address3() == "a3"; }},
      {"Handle", 266, "\x03" "Ali", [=](I& r) { w(r).SetHandle("Ali"); }, [=](const I& r) { return c(r).Handle() == "Ali"; }},
      {"Comment", 302, "\x02ok", [=](I& r) { w(r).SetComment("ok"); }, [=](const I& r) { return c(r).Comment() == "ok"; }},
      {"DataPhone", 387, "\x03" "555", [=](I& r) { w(r).SetDataPhone("555"); }, [=](const I& r) { return c(r).DataPhone() == "555"; }},
      {"VoicePhone", 403, "\x03" "666", [=](I& r) { w(r).SetVoicePhone("666"); }, [=](const I& r) { return c(r).VoicePhone() == "666"; }},
      {"LastCallTime", 419, "\x05" "23:59", [=](I& r) { w(r).SetLastCallTime("23:59"); }, [=](const I& r) { return c(r).LastCallTime() == "23:59"; }},
      {"LastCallDate", 425, "\x08" "03-17-96", [=](I& r) { w(r).SetLastCallDate("03-17-96"); }, [=](const I& r) { return c(r).LastCallDate() == "03-17-96"; }},
      {"Attribute1", 434, "\x08", [=](I& r) { w(r).SetAttribute1(8); }, [=](const I& r) { return c(r).Attribute1() == 8; }},
      {"Attribute2", 435, "\x02", [=](I& r) { w(r).SetAttribute2(2); }, [=](const I& r) { return c(r).Attribute2() == 2; }},
      {"FlagSets", 436, "\x01\x80\x00\xFF"s,
       [=](I& r) { for (int i = 0; i < 4; ++i) w(r).SetFlagSet(i, "\x01\x80\x00\xFF"s[i]); },
       [=](const I& r) { return c(r).FlagSet(0) == 1 && c(r).FlagSet(1) == 0x80 && c(r).FlagSet(2) == 0 && c(r).FlagSet(3) == 0xFF; }},
      {"NetmailCredit", 440, "\x60\x79\xFE\xFF", [=](I& r) { w(r).SetNetmailCredit(-100000); }, [=](const I& r) { return c(r).NetmailCredit() == -100000; }},
      {"MsgsPosted", 448, "\xFE\xFF", [=](I& r) { w(r).SetMsgsPosted(65534); }, [=](const I& r) { return c(r).MsgsPosted() == 65534; }},
      {"Security", 450, "\x34\x12", [=](I& r) { w(r).SetSecurity(0x1234); }, [=](const I& r) { return c(r).Security() == 0x1234; }},
      {"HighRead", 452, "\x04\x03\x02\x01", [=](I& r) { w(r).SetHighRead(0x01020304); }, [=](const I& r) { return c(r).HighRead() == 0x01020304; }},
      {"TimesCalled", 456, "\xFF\xFF\xFF\x7F", [=](I& r) { w(r).SetTimesCalled(INT32_MAX); }, [=](const I& r) { return c(r).TimesCalled() == INT32_MAX; }},
      {"Uploads", 460, "\x0B\x00\x00\x00"s, [=](I& r) { w(r).SetUploads(11); }, [=](const I& r) { return c(r).Uploads() == 11; }},
      {"Downloads", 464, "\x0C\x00\x00\x00"s, [=](I& r) { w(r).SetDownloads(12); }, [=](const I& r) { return c(r).Downloads() == 12; }},
      {"UploadsK", 468, "\x00\x01\x00\x00"s, [=](I& r) { w(r).SetUploadsK(256); }, [=](const I& r) { return c(r).UploadsK() == 256; }},
      {"DownloadsK", 472, "\x00\x00\x01\x00"s, [=](I& r) { w(r).SetDownloadsK(65536); }, [=](const I& r) { return c(r).DownloadsK() == 65536; }},
      {"MinutesUsed", 480, "\xFE\xFF", [=](I& r) { w(r).SetMinutesUsed(-2); }, [=](const I& r) { return c(r).MinutesUsed() == -2; }},
      {"ScreenLength", 482, "\x18\x00"s, [=](I& r) { w(r).SetScreenLength(24); }, [=](const I& r) { return c(r).ScreenLength() == 24; }},
      {"Group", 485, "\x01\x02", [=](I& r) { w(r).SetGroup(0x0201); }, [=](const I& r) { return c(r).Group() == 0x0201; }},
      {"FirstCallDate", 887, "\x08" "01-02-93", [=](I& r) { w(r).SetFirstCallDate("01-02-93"); }, [=](const I& r) { return c(r).FirstCallDate() == "01-02-93"; }},
      {"BirthDate", 896, "\x08" "12-31-70", [=](I& r) { w(r).SetBirthDate("12-31-70"); }, [=](const I& r) { return c(r).BirthDate() == "12-31-70"; }},
      {"SubscriptionDate", 905, "\x08" "06-06-97", [=](I& r) { w(r).SetSubscriptionDate("06-06-97"); }, [=](const I& r) { return c(r).SubscriptionDate() == "06-06-97"; }},
      {"LanguageNumber", 915, "\x03", [=](I& r) { w(r).SetLanguageNumber(3); }, [=](const I& r) { return c(r).LanguageNumber() == 3; }},
      {"DateFormat", 916, "\x09", [=](I& r) { w(r).SetDateFormat(9); }, [=](const I& r) { return c(r).DateFormat() == 9; }},
      {"ForwardTo", 917, "\x03" "Bob", [=](I& r) { w(r).SetForwardTo("Bob"); }, [=](const I& r) { return c(r).ForwardTo() == "Bob"; }},
      {"MsgArea", 953, "\x2A\x00"s, [=](I& r) { w(r).SetMsgArea(42); }, [=](const I& r) { return c(r).MsgArea() == 42; }},
      {"FileArea", 955, "\x00\x80"s, [=](I& r) { w(r).SetFileArea(0x8000); }, [=](const I& r) { return c(r).FileArea() == 0x8000; }},
      {"DefaultProtocol", 957, "Z", [=](I& r) { w(r).SetDefaultProtocol('Z'); }, [=](const I& r) { return c(r).DefaultProtocol() == 'Z'; }},
      {"FileGroup", 958, "\x07\x00"s, [=](I& r) { w(r).SetFileGroup(7); }, [=](const I& r) { return c(r).FileGroup() == 7; }},
      {"Sex", 961, "\x01", [=](I& r) { w(r).SetSex(1); }, [=](const I& r) { return c(r).Sex() == 1; }},
      {"MsgGroup", 966, "\xFF\xFF", [=](I& r) { w(r).SetMsgGroup(0xFFFF); }, [=](const I& r) { return c(r).MsgGroup() == 0xFFFF; }},
  };
}

// The image is a bare record, so the offsets count from its own start. Bytes that no entry covers,
// such as 444 to 447 between NetmailCredit and MsgsPosted, must come through unchanged.
TEST(RecordsTest, UserRecordFieldsAtTheirOffsets) { CheckFields(UserFields()); }

TEST(RecordsTest, ExitInfoFieldsAtTheirOffsets) {
  using I = ExitInfoImage;
  // The user record sits at 241, and two of its fields, one at the start and one far in (241 + 966
  // = 1207), show that User() writes into this image and not into a copy. TimeLimit 300 is 0x012C,
  // stored as 2C 01. SysopNext is set to false on purpose: the pattern at 1972 is 0xA5 ^ 0xB4 =
  // 0x11, so the setter has to write a zero for the check to pass.
  std::vector<Field<I>> fields = {
      {"BaudRate", 0, "\x80\x25", [](I& e) { e.SetBaudRate(9600); }, [](const I& e) { return e.BaudRate() == 9600; }},
      {"TotalCalls", 2, "\x39\x30\x00\x00"s, [](I& e) { e.SetTotalCalls(12345); }, [](const I& e) { return e.TotalCalls() == 12345; }},
      {"LastCaller", 6, "\x03" "Eve", [](I& e) { e.SetLastCaller("Eve"); }, [](const I& e) { return e.LastCaller() == "Eve"; }},
      {"User().Name", 241, "\x03" "Ann", [](I& e) { e.User().SetName("Ann"); }, [](const I& e) { return e.User().Name() == "Ann"; }},
      {"User().MsgGroup", 241 + 966, "\x05\x00"s, [](I& e) { e.User().SetMsgGroup(5); }, [](const I& e) { return e.User().MsgGroup() == 5; }},
      {"EventScheduled", 1257, "\x01", [](I& e) { e.SetEventScheduled(1); }, [](const I& e) { return e.EventScheduled() == 1; }},
      {"EventTime", 1258, "\x05" "04:30", [](I& e) { e.SetEventTime("04:30"); }, [](const I& e) { return e.EventTime() == "04:30"; }},
      {"EventErrorLevel", 1264, "\x63", [](I& e) { e.SetEventErrorLevel(99); }, [](const I& e) { return e.EventErrorLevel() == 99; }},
      {"TimeLimit", 1293, "\x2C\x01", [](I& e) { e.SetTimeLimit(300); }, [](const I& e) { return e.TimeLimit() == 300; }},
      {"UserRecordNumber", 1299, "\xFF\xFF", [](I& e) { e.SetUserRecordNumber(-1); }, [](const I& e) { return e.UserRecordNumber() == -1; }},
      {"MacroCount", 1303, "\x03\x00"s, [](I& e) { e.SetMacroCount(3); }, [](const I& e) { return e.MacroCount() == 3; }},
      {"DownloadLimit", 1305, "\x00\x04"s, [](I& e) { e.SetDownloadLimit(1024); }, [](const I& e) { return e.DownloadLimit() == 1024; }},
      {"WriteTime", 1307, "\x05" "12:00", [](I& e) { e.SetWriteTime("12:00"); }, [](const I& e) { return e.WriteTime() == "12:00"; }},
      {"WantsChat", 1317, "\x01", [](I& e) { e.SetWantsChat(true); }, [](const I& e) { return e.WantsChat(); }},
      {"ErrorFree", 1971, "\x01", [](I& e) { e.SetErrorFree(true); }, [](const I& e) { return e.ErrorFree(); }},
      {"SysopNext", 1972, "\x00"s, [](I& e) { e.SetSysopNext(false); }, [](const I& e) { return !e.SysopNext(); }},
      {"Emsi", 1973, "\x01", [](I& e) { e.SetEmsi(true); }, [](const I& e) { return e.Emsi(); }},
      {"StatusPage", 2263, "\x0A", [](I& e) { e.SetStatusPage(10); }, [](const I& e) { return e.StatusPage() == 10; }},
      {"Rip", 2276, "\x01", [](I& e) { e.SetRip(true); }, [](const I& e) { return e.Rip(); }},
  };
  CheckFields(fields);
}

TEST(RecordsTest, BoardConfigFieldsAtTheirOffsets) {
  using C = ConfigRaImage;
  // Paging times take 6 bytes a day, for days 0 to 6. PagingOutsideWeek has an empty raw, so it
  // owns no byte, and its setters must do nothing. Without a range check day 7 of the starts would
  // land on 595 + 42 = 637, the first end time, and day -1 of the ends on 637 - 6 = 631, the last
  // start time. Keep the entry behind those two, so that such a write would damage values already
  // set and be noticed.
  std::vector<Field<C>> config = {
      {"Version", 0, "\x50\x02", [](C& c) { c.SetVersion(0x250); }, [](const C& c) { return c.Version() == 0x250; }},
      {"PagingStart(0)", 595, "\x05" "08:00", [](C& c) { c.SetPagingStart(0, "08:00"); }, [](const C& c) { return c.PagingStart(0) == "08:00"; }},
      {"PagingStart(6)", 595 + 36, "\x05" "09:30", [](C& c) { c.SetPagingStart(6, "09:30"); }, [](const C& c) { return c.PagingStart(6) == "09:30"; }},
      {"PagingEnd(0)", 637, "\x05" "22:00", [](C& c) { c.SetPagingEnd(0, "22:00"); }, [](const C& c) { return c.PagingEnd(0) == "22:00"; }},
      {"PagingEnd(6)", 637 + 36, "\x05" "23:45", [](C& c) { c.SetPagingEnd(6, "23:45"); }, [](const C& c) { return c.PagingEnd(6) == "23:45"; }},
      {"PagingOutsideWeek", 0, "", [](C& c) { c.SetPagingStart(7, "01:00"); c.SetPagingEnd(-1, "01:00"); },
       [](const C& c) { return c.PagingStart(7).empty() && c.PagingEnd(-1).empty(); }},
      {"TextDir", 812, "\x03/t/", [](C& c) { c.SetTextDir("/t/"); }, [](const C& c) { return c.TextDir() == "/t/"; }},
      {"MsgBaseDir", 995, "\x03/m/", [](C& c) { c.SetMsgBaseDir("/m/"); }, [](const C& c) { return c.MsgBaseDir() == "/m/"; }},
      {"SystemDir", 1056, "\x03/s/", [](C& c) { c.SetSystemDir("/s/"); }, [](const C& c) { return c.SystemDir() == "/s/"; }},
      {"LogFileName", 1410, "\x05" "a.log", [](C& c) { c.SetLogFileName("a.log"); }, [](const C& c) { return c.LogFileName() == "a.log"; }},
      {"DirectScreenWrites", 1475, "\x01", [](C& c) { c.SetDirectScreenWrites(1); }, [](const C& c) { return c.DirectScreenWrites() == 1; }},
      {"SnowCheck", 1476, "\x02", [](C& c) { c.SetSnowCheck(2); }, [](const C& c) { return c.SnowCheck() == 2; }},
      {"AllowCommands", 1496, "\x03", [](C& c) { c.SetAllowCommands(3); }, [](const C& c) { return c.AllowCommands() == 3; }},
      {"StatusBarFore", 1524, "\x0F", [](C& c) { c.SetStatusBarFore(15); }, [](const C& c) { return c.StatusBarFore() == 15; }},
      {"StatusBarBack", 1525, "\x07", [](C& c) { c.SetStatusBarBack(7); }, [](const C& c) { return c.StatusBarBack() == 7; }},
      {"ChatMarkFore", 1528, "\x0E", [](C& c) { c.SetChatMarkFore(14); }, [](const C& c) { return c.ChatMarkFore() == 14; }},
      {"ChatMarkBack", 1529, "\x04", [](C& c) { c.SetChatMarkBack(4); }, [](const C& c) { return c.ChatMarkBack() == 4; }},
      {"MultiNode", 1538, "\x01", [](C& c) { c.SetMultiNode(1); }, [](const C& c) { return c.MultiNode() == 1; }},
      {"LogStyle", 1547, "\x05", [](C& c) { c.SetLogStyle(5); }, [](const C& c) { return c.LogStyle() == 5; }},
      {"NodeFileDir", 3027, "\x03/n/", [](C& c) { c.SetNodeFileDir("/n/"); }, [](const C& c) { return c.NodeFileDir() == "/n/"; }},
  };
  CheckFields(config);

  using M = ModemRaImage;
  // The modem record gets a table and an image of its own. Its two fields account for 1 + 4 bytes;
  // all the others must keep the pattern.
  std::vector<Field<M>> modem = {
      {"BreakOnPurge", 10, "\x01", [](M& m) { m.SetBreakOnPurge(1); }, [](const M& m) { return m.BreakOnPurge() == 1; }},
      {"ConnectSuffix", 843, "\x03" "ARQ", [](M& m) { m.SetConnectSuffix("ARQ"); }, [](const M& m) { return m.ConnectSuffix() == "ARQ"; }},
  };
  CheckFields(modem);
}

TEST(RecordsTest, SmallRecordFieldsAtTheirOffsets) {
  using U = UserOnRecord;
  // The vector type is spelled out because the compiler can't deduce Image from a bare braced
  // list. Name and Handle are 36 bytes apart, which leaves room for a length byte and 35
  // characters.
  CheckFields(std::vector<Field<U>>{
      {"Name", 0, "\x03" "Ann", [](U& u) { u.SetName("Ann"); }, [](const U& u) { return u.Name() == "Ann"; }},
      {"Handle", 36, "\x01" "A", [](U& u) { u.SetHandle("A"); }, [](const U& u) { return u.Handle() == "A"; }},
      {"Line", 72, "\x02", [](U& u) { u.SetLine(2); }, [](const U& u) { return u.Line() == 2; }},
      {"City", 75, "\x04" "Bern", [](U& u) { u.SetCity("Bern"); }, [](const U& u) { return u.City() == "Bern"; }},
  });
  using L = LanguageRecord;
  CheckFields(std::vector<Field<L>>{
      {"Name", 0, "\x07" "English", [](L& l) { l.SetName("English"); }, [](const L& l) { return l.Name() == "English"; }},
      {"FileName", 22, "\x05" "e.ral", [](L& l) { l.SetFileName("e.ral"); }, [](const L& l) { return l.FileName() == "e.ral"; }},
      {"TextDir", 144, "\x03/e/", [](L& l) { l.SetTextDir("/e/"); }, [](const L& l) { return l.TextDir() == "/e/"; }},
  });
  using G = GroupRecord;
  // The name starts at 2, so a setter that took it for the first field would change bytes 0 and 1
  // and be caught.
  CheckFields(std::vector<Field<G>>{
      {"Name", 2, "\x04" "Main", [](G& g) { g.SetName("Main"); }, [](const G& g) { return g.Name() == "Main"; }},
  });
  using N = MsgInfoRecord;
  // Three adjoining words, so a setter that wrote more than two bytes would run into the next one.
  // The value 65535 also shows that the total is read without a sign.
  CheckFields(std::vector<Field<N>>{
      {"LowMsg", 0, "\x01\x00"s, [](N& n) { n.SetLowMsg(1); }, [](const N& n) { return n.LowMsg() == 1; }},
      {"HighMsg", 2, "\x00\x01"s, [](N& n) { n.SetHighMsg(256); }, [](const N& n) { return n.HighMsg() == 256; }},
      {"TotalMsgs", 4, "\xFF\xFF", [](N& n) { n.SetTotalMsgs(65535); }, [](const N& n) { return n.TotalMsgs() == 65535; }},
  });
}

TEST(RecordsTest, StringsAreCutToTheFieldCapacity) {
  UserRecord r;
  r.bytes.fill('#');
  // The view works on the bytes of r itself, so the length byte changed below is seen through u,
  // and what u sets is seen in r.bytes. r has to outlive it.
  UserView u = r.View();

  // A length byte above the capacity reads as the capacity.
  r.bytes[0] = 200;
  EXPECT_EQ(u.Name().str(), std::string(35, '#'));
  ConfigRaImage cfg;
  cfg.bytes[1056] = 255;
  // The text itself isn't compared here, just that a length byte of 255 is held to the 60
  // characters of this field.
  EXPECT_EQ(cfg.SystemDir().size(), 60u);

  // A longer value is cut, and the next field's length byte is not reached.
  u.SetName(std::string(40, 'x'));
  EXPECT_EQ(r.bytes[0], 35);
  EXPECT_EQ(u.Name().str(), std::string(35, 'x'));
  EXPECT_EQ(r.bytes[36], '#');

  ModemRaImage modem;
  modem.SetConnectSuffix("/V42BIS/LAPM/MNP5");
  // The value has 17 characters and the field holds 15, so the last two are lost. The text fills
  // 844 to 858, which makes 843 + 16 = 859 the first byte behind the field; it must still be 0.
  EXPECT_EQ(modem.ConnectSuffix(), "/V42BIS/LAPM/MN");
  EXPECT_EQ(modem.bytes[843 + 16], 0);

  // A shorter value leaves the rest of the room as it was.
  u.SetName("ab");
  // Builds on the 35 x's stored above, so these steps can't be reordered. The new name takes bytes
  // 0 to 2, and byte 3 still holds an old x. The getter goes by the length byte, so the remains
  // don't show up in the name.
  EXPECT_EQ(r.bytes[0], 2);
  EXPECT_EQ(r.bytes[3], 'x');
  EXPECT_EQ(u.Name(), "ab");
}

}  // namespace
