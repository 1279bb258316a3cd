// The board adapters' conversions: the boards' date forms into the record's
// MM-DD-YY, moments in UTC shown in local time, numbers kept in their
// fields, and the plain table's columns and text.
#include <gtest/gtest.h>

#include "adapters/mystic_users.h"
#include "adapters/synchronet_users.h"
#include "adapters/table_users.h"
#include "adapters/user_fields.h"
#include "tests/adapters/adapter_fixture.h"

namespace adapter_test {
namespace {

// The loop only compares text, as the conversions run while the table is built. An empty result
// stands for no date: 30 February is dropped, not moved into March. In 28/02/82 the 28 cannot be a
// month, so the day is taken first; 13/13/99 fits neither order. Julian day 2440689 is 101 days
// after 1970-01-01, which gives 04-12-70.
TEST(UserFieldsTest, DateForms) {
  struct Case {
    const char* what;
    std::string got, want;
  } cases[] = {
      {"Synchronet CCYYMMDD", SynchronetBirthDate("19700412").str(), "04-12-70"},
      {"Synchronet MM/DD/YY", SynchronetBirthDate("11/03/75").str(), "11-03-75"},
      {"Synchronet DD/MM/YY, a day above 12 first", SynchronetBirthDate("28/02/82").str(), "02-28-82"},
      {"Synchronet 29 February 2000", SynchronetBirthDate("02/29/00").str(), "02-29-00"},
      {"Synchronet empty", SynchronetBirthDate("").str(), ""},
      {"Synchronet no date", SynchronetBirthDate("13/13/99").str(), ""},
      {"Synchronet letters", SynchronetBirthDate("ab/cd/ef").str(), ""},
      {"Synchronet 30 February", SynchronetBirthDate("19990230").str(), ""},
      {"Julian day of 2000-01-01", JulianDayDate(2451545).str(), "01-01-00"},
      {"Julian day of 1970-04-12", JulianDayDate(2440689).str(), "04-12-70"},
      {"Julian day 0 is none", JulianDayDate(0).str(), ""},
      {"a Julian day past 9999", JulianDayDate(9999999).str(), ""},
      {"table ISO", TableDate("1982-02-28").str(), "02-28-82"},
      {"table ISO with a time", TableDate("1982-02-28 13:14").str(), "02-28-82"},
      {"table MM-DD-YY", TableDate("07-04-76").str(), "07-04-76"},
      {"table MM/DD/YYYY", TableDate("07/04/1976").str(), "07-04-76"},
      {"table not a date", TableDate("July 4th").str(), ""},
      {"table no such day", TableDate("1999-02-29").str(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
}

// The zones are POSIX strings whose sign counts westward: EST5 is five hours behind UTC, CET-1 one
// hour ahead. So 23:30 with the offset -02:00 is 01:30 UTC on the 25th, shown as 02:30 in CET-1.
TEST(UserFieldsTest, MomentsInUtcAreShownInLocalTime) {
  struct Case {
    const char* tz;
    const char* stamp;
    const char* date;
    const char* time;
  } cases[] = {
      {"UTC", "20261224T211500Z", "12-24-26", "21:15"},
      {"EST5", "20261224T211500Z", "12-24-26", "16:15"},
      {"EST5", "20260101T030000Z", "12-31-25", "22:00"},  // the day before, there
      {"CET-1", "2026-12-24T23:30:00.000+00:00", "12-25-26", "00:30"},
      {"CET-1", "2026-12-24T23:30:00.000-02:00", "12-25-26", "02:30"},
      {"EST5", "2026-12-24T21:15:00", "12-24-26", "21:15"},  // no zone: local already
      {"UTC", "2026-12-24", "12-24-26", ""},                 // no time written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + c.stamp);
    user_bases::ScopedTimeZone tz(c.tz);
    IsoStamp s;
    ASSERT_TRUE(ParseIsoStamp(c.stamp, s));
    UserRecord r;
    SetLastCallStamp(r.View(), s);
    EXPECT_EQ(r.View().LastCallDate().str(), c.date);
    EXPECT_EQ(r.View().LastCallTime().str(), c.time);
  }
  {
    // The zone is looked at once a block of records: a change between
    // blocks is seen, the days found in the old zone are forgotten.
    IsoStamp s;
    // Parsed once, outside both zones: the same stamp gives 21:15 and then 16:15, so the shift to
    // local time belongs to SetLastCallStamp and not to the parser.
    ASSERT_TRUE(ParseIsoStamp("20261224T211500Z", s));
    UserRecord first, next;
    {
      user_bases::ScopedTimeZone utc("UTC");
      // Made after the zone is set and destroyed before it, since locals go in reverse order; the
      // block thus lies wholly within UTC.
      const HeldLocalZone block;
      SetLastCallStamp(first.View(), s);
    }
    {
      user_bases::ScopedTimeZone est("EST5");
      // With the offset of the first block still held, this record would show 21:15.
      const HeldLocalZone block;
      SetLastCallStamp(next.View(), s);
    }
    EXPECT_EQ(first.View().LastCallTime().str(), "21:15");
    EXPECT_EQ(next.View().LastCallTime().str(), "16:15");
  }
  // One bad part refuses the whole stamp: "2026-12-24Tx" fails although its date is good, and the
  // compact form fails without its seconds.
  for (const char* bad : {"", "2026-13-01", "2026-12-24T25:00", "2026-12-24Tx", "20261224T2115", "2026-12-24T10:00+2"}) {
    SCOPED_TRACE(bad);
    IsoStamp s;
    EXPECT_FALSE(ParseIsoStamp(bad, s));
  }
}

// Reading stops at the first character that is no digit, and text without a leading number gives
// 0. Values out of range stop at the field's limit and do not wrap: cutting 70000 to 16 bits would
// leave 4464.
TEST(UserFieldsTest, NumbersKeptInTheirFields) {
  EXPECT_EQ(DecimalValue(" 42x"), 42);
  EXPECT_EQ(DecimalValue("-7"), -7);
  EXPECT_EQ(DecimalValue("x1"), 0);
  EXPECT_EQ(DecimalValue("99999999999999999999999"), INT64_MAX);
  EXPECT_EQ(HexValue("2000004 "), 0x2000004u);
  EXPECT_EQ(HexValue("zz"), 0u);
  EXPECT_EQ(CountField(-5), 0);
  EXPECT_EQ(CountField(5000000000LL), INT32_MAX);
  // Bytes go in, kilobytes come out: 68719476736 / 1024 = 67108864. The limit applies after the
  // division; applied before it, this would give 2097151.
  EXPECT_EQ(KilobytesField(68719476736LL), 67108864);
  EXPECT_EQ(KilobytesField(INT64_MAX), INT32_MAX);
  EXPECT_EQ(LevelField(255), 255);
  EXPECT_EQ(LevelField(70000), 65535);
  EXPECT_EQ(SexByte("M"), 1);
  EXPECT_EQ(SexByte("female"), 2);
  EXPECT_EQ(SexByte("U"), 0);
  EXPECT_EQ(SexByte("?"), 0);
  EXPECT_EQ(SexByte(""), 0);
}

TEST(TableUsersTest, HeaderColumnsAndText) {
  TableLayout layout;
  std::string unknown;
  // The byte order mark in front and the carriage return at the end belong to no column name, and
  // letter case is ignored. The second name column, at index 3, is not reported as unknown.
  ASSERT_TRUE(ParseTableHeader("\xEF\xBB\xBFName\tPASSWORD\tcalls\tname\tlevel\r", layout, unknown));
  EXPECT_EQ(layout[TableColumn::kName], 0) << "the first of two columns of one name";
  EXPECT_EQ(layout[TableColumn::kCalls], 2);
  EXPECT_EQ(layout[TableColumn::kLevel], 4);
  EXPECT_EQ(layout[TableColumn::kHandle], -1);
  EXPECT_EQ(unknown, "password");
  // Both columns are known, yet a header without a name or handle column is refused, as its rows
  // could not be listed.
  EXPECT_FALSE(ParseTableHeader("location\tcalls", layout, unknown));
  ASSERT_TRUE(ParseTableHeader("handle\tname\tlocation\tsex\tbirth_date\tlast_call\tupload_kb", layout, unknown));
  struct Case {
    const char* what;
    std::string row;
    bool listed;
    std::string name, handle, location, birth, last;
    std::uint8_t sex;
    std::int32_t uploadKb;
  } cases[] = {
      {"UTF-8", "Blitz\tJ\xC3\xBCrgen\tM\xC3\xBCnchen\tm\t1975-11-03\t2026-12-20 18:02\t5120\r", true,
       "J\x81rgen", "Blitz", "M\x81nchen", "11-03-75", "12-20-26", 1, 5120},
      {"CP437 where a field is not UTF-8", "Blitz\tJ\x81rgen\tM\xC3\xBCnchen\tF\t\t\t", true, "J\x81rgen", "Blitz",
       "M\x81nchen", "", "", 2, 0},
      {"characters CP437 lacks", "\xE6\x9D\xB1\t\t\xE2\x82\xAC" "5\t\t\t\t", true, "?", "?", "?5", "", "", 0, 0},
      {"no real name: the handle", "Pixie\t\tCork\t\t\t\t", true, "Pixie", "Pixie", "Cork", "", "", 0, 0},
      {"a short row", "Ann", true, "Ann", "Ann", "", "", "", 0, 0},
      {"neither name nor handle", " \t \tBonn", false, "", "", "Bonn", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Listing and converting are separate: a row without name and handle is not listed, yet
    // TableRowToUser still fills its location. The encoding is judged field by field: a lone 0x81
    // is no UTF-8 and stays as CP437, while the UTF-8 town beside it is converted.
    EXPECT_EQ(TableRowListed(c.row, layout), c.listed);
    UserRecord r;
    TableRowToUser(c.row, layout, r.View());
    EXPECT_EQ(r.View().Name().str(), c.name);
    EXPECT_EQ(r.View().Handle().str(), c.handle);
    EXPECT_EQ(r.View().Location().str(), c.location);
    EXPECT_EQ(r.View().BirthDate().str(), c.birth);
    EXPECT_EQ(r.View().LastCallDate().str(), c.last);
    EXPECT_EQ(r.View().Sex(), c.sex);
    EXPECT_EQ(r.View().UploadsK(), c.uploadKb);
  }
}

// The table of the README: any board's users through a one-line export,
// read with its unknown columns named in the log and never shown.
TEST_F(AdapterTest, ATableWithColumnsTheDoorDoesNotReadLogsThem) {
  const std::string path = dir + "/users.tsv";
  fixture::WriteBytes(path,
                      "name\thandle\tpassword\tcalls\n"
                      "Ann Lee\tAnnie\tsecret1\t5\n"
                      "\n"
                      "Bo Jones\t\tsecret2\t7\n");
  ASSERT_TRUE(Open(path));
  // The empty line makes no record, so Bo Jones has index 1 below.
  EXPECT_EQ(Names(ReadAll()), (std::vector<std::string>{"Ann Lee", "Bo Jones"}));
  EXPECT_EQ(ReadAll()[1].View().TimesCalled(), 7);
  EXPECT_NE(Log().find("User base " + path + ": columns not read: password"), std::string::npos) << Log();
  // Searches the whole image, not only the fields with accessors; "secret" begins both passwords,
  // so one search covers both rows.
  for (const UserRecord& r : ReadAll())
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()).find("secret"), std::string::npos);
  EXPECT_EQ(Log().find("secret"), std::string::npos);
}

}  // namespace
}  // namespace adapter_test
