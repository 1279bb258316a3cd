// The board fixture tool: its files checked at raw offsets, so that a
// mistake shared by the tool and the kit's record accessors cannot hide.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/board_fixture.h"

namespace {

using fixture::ReadBytes;

// Checks the board fixture tool by handing descriptions to TempBoard::Make and decoding the files
// it writes as raw bytes. Numbers are read low byte first and strings by their length byte, at
// offsets written out as literals. The size of a binary file is asserted before its fields are
// read, so a short file ends the test instead of being indexed past its end. The tests cover the
// field values, the directory each file lands in, several user records in a row, and descriptions
// that must be refused.
unsigned U16(const std::string& b, std::size_t off) {
  return static_cast<unsigned char>(b[off]) | static_cast<unsigned char>(b[off + 1]) << 8;
}
// The byte at off is the length and the text starts one byte later. The cast to unsigned keeps a
// length of 128 or more from turning negative.
std::string Str(const std::string& b, std::size_t off) {
  return b.substr(off + 1, static_cast<unsigned char>(b[off]));
}
// Joins two words, low word first, and the cast restores the sign: the bytes FD FF FF FF give
// 0xFFFD | 0xFFFF << 16 = 0xFFFFFFFD, which is -3.
long I32(const std::string& b, std::size_t off) {
  return static_cast<std::int32_t>(U16(b, off) | U16(b, off + 2) << 16);
}

TEST(MakeBoardTest, WritesTheDescribedFieldsAtTheirOffsets) {
  fixture::TempBoard t;
  ASSERT_EQ(t.Make("# a caller on COM3\n"
                   "config.version = 0x1FF\n"
                   "config.multinode=1\n"
                   "config.logname=C:\\RA\\RA*N.LOG\n"
                   "config.paging=08:00-22:30\n"
                   "modem.suffix=ARQ\n"
                   "exitinfo.baud=2400\n"
                   "exitinfo.timelimit=45\n"
                   "exitinfo.statuspage=3\n"
                   "exitinfo.size=2371\n"
                   "user.name=JOHN DOE\n"
                   "user.avatar=1\n"
                   "user.firstcall=01-02-93\n"
                   "user.lastcall=03-17-96\n"
                   "user.lastcalltime=21:14\n"
                   "dorinfo.port=COM3\n"
                   "useron=SOMEONE ELSE;1\n"
                   "useron=JOHN DOE;4;JD;Springfield\n"),
            0);
  std::string cfg = ReadBytes(t.board + "/CONFIG.RA");
  ASSERT_EQ(cfg.size(), 6331u);
  // 0x1FF has different bytes (FF 01), so a swapped order would show as 0xFF01.
  EXPECT_EQ(U16(cfg, 0), 0x1FFu);
  EXPECT_EQ(cfg[1538], 1);
  EXPECT_EQ(Str(cfg, 1410), "C:\\RA\\RA*N.LOG");
  EXPECT_EQ(Str(cfg, 1056), t.board + "/");
  // The start times take 6 bytes each, a length byte and HH:MM. The seventh is at 595 + 36 = 631,
  // and the end times follow at 637.
  EXPECT_EQ(Str(cfg, 595 + 6 * 6), "08:00");
  EXPECT_EQ(Str(cfg, 637), "22:30");
  std::string modem = ReadBytes(t.board + "/MODEM.RA");
  ASSERT_EQ(modem.size(), 1159u);
  EXPECT_EQ(Str(modem, 843), "ARQ");

  std::string exi = ReadBytes(t.node + "/EXITINFO.BBS");
  ASSERT_EQ(exi.size(), 2371u);
  EXPECT_EQ(U16(exi, 0), 2400u);
  EXPECT_EQ(U16(exi, 1293), 45u);
  EXPECT_EQ(exi[2263], 3);
  // The caller's user record lies inside EXITINFO.BBS from 241 on, so the number added to 241 is
  // the offset within that record.
  EXPECT_EQ(Str(exi, 241), "JOHN DOE");
  EXPECT_EQ(exi[241 + 435] & 0x02, 0x02);
  EXPECT_EQ(Str(exi, 241 + 887), "01-02-93");  // the caller's call dates
  EXPECT_EQ(Str(exi, 241 + 425), "03-17-96");
  EXPECT_EQ(Str(exi, 241 + 419), "21:14");

  std::string dor = ReadBytes(t.node + "/DORINFO1.DEF");
  // The line breaks on both sides make sure that COM3 fills a line of its own.
  EXPECT_NE(dor.find("\r\nCOM3\r\n"), std::string::npos);

  std::string on = ReadBytes(t.board + "/USERON.BBS");
  ASSERT_EQ(on.size(), 2 * 214u);
  EXPECT_EQ(Str(on, 0), "SOMEONE ELSE");
  EXPECT_EQ(Str(on, 214), "JOHN DOE");
  EXPECT_EQ(Str(on, 214 + 36), "JD");
  EXPECT_EQ(on[214 + 72], 4);
  EXPECT_EQ(Str(on, 214 + 75), "Springfield");
}

TEST(MakeBoardTest, SingleNodeBoardsKeepTheDropFilesInTheBoardDirectory) {
  fixture::TempBoard t;
  // The value none leaves a file out, and config.place=node moves CONFIG.RA alone: with
  // multinode=0 EXITINFO.BBS still goes to the board directory.
  ASSERT_EQ(t.Make("config.multinode=0\nconfig.place=node\ndorinfo.port=none\nuseron=none\n"), 0);
  EXPECT_TRUE(fixture::fs::exists(t.node + "/CONFIG.RA"));
  EXPECT_TRUE(fixture::fs::exists(t.board + "/EXITINFO.BBS"));
  EXPECT_FALSE(fixture::fs::exists(t.node + "/EXITINFO.BBS"));
  EXPECT_FALSE(fixture::fs::exists(t.board + "/DORINFO1.DEF"));
  EXPECT_FALSE(fixture::fs::exists(t.board + "/USERON.BBS"));
}

TEST(MakeBoardTest, UsersBbsHoldsOneRecordALineInOrder) {
  fixture::TempBoard t;
  // The fields of a line are not in record order: 250 is the sixth field but lands at 450, ahead
  // of 12 at 460 and -3 at 464.
  ASSERT_EQ(t.Make("users.bbs=Ann Lee;Annie;Rivertown;12;-3;250;555-1;555-2;1 Elm;Flat 2;Town;"
                   "01-02-93;03-17-96;07-04-66;1\n"
                   "users.bbs=Bj\x94rn\n"
                   "users.bbs=Cy;;;;70000\n"),
            0);
  std::string u = ReadBytes(t.board + "/USERS.BBS");
  ASSERT_EQ(u.size(), 3 * 1016u);
  struct Field { const char* name; std::size_t off; std::string text; } fields[] = {
      {"Name", 0, "Ann Lee"},          {"Location", 36, "Rivertown"},  {"Address1", 113, "1 Elm"},
      {"Address2", 164, "Flat 2"},     {"Address3", 215, "Town"},      {"Handle", 266, "Annie"},
      {"DataPhone", 387, "555-2"},     {"VoicePhone", 403, "555-1"},   {"LastCallDate", 425, "03-17-96"},
      {"FirstCallDate", 887, "01-02-93"}, {"BirthDate", 896, "07-04-66"},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(Str(u, f.off), f.text);
  }
  EXPECT_EQ(U16(u, 450), 250u);
  EXPECT_EQ(I32(u, 460), 12);
  EXPECT_EQ(I32(u, 464), -3);
  EXPECT_EQ(u[961], 1);
  // Fields left off or empty: text empty, numbers 0; the bytes are CP437.
  EXPECT_EQ(Str(u, 1016), "Bj\x94rn");
  EXPECT_EQ(Str(u, 1016 + 266), "");
  EXPECT_EQ(U16(u, 1016 + 450), 0u);
  EXPECT_EQ(Str(u, 2032), "Cy");
  EXPECT_EQ(Str(u, 2032 + 36), "");
  EXPECT_EQ(I32(u, 2032 + 460), 0);
  // 70000 needs more than 16 bits; with the low word alone it would read as 4464.
  EXPECT_EQ(I32(u, 2032 + 464), 70000);
  // Without any users.bbs line there is no USERS.BBS.
  fixture::TempBoard none;
  ASSERT_EQ(none.Make(""), 0);
  EXPECT_FALSE(fixture::fs::exists(none.board + "/USERS.BBS"));
}

TEST(MakeBoardTest, BadDescriptionsAreRefusedWithTheLine) {
  struct Case { const char* name; const char* text; const char* message; } cases[] = {
      {"unknown key", "\n\nuser.nmae=X\n", "line 3: unknown key user.nmae"},
      {"no equals", "config.version\n", "line 1: no \"=\""},
      {"bad number", "exitinfo.baud=fast\n", "not a number: fast"},
      {"bad useron", "useron=JOHN\n", "useron is NAME;LINE"},
      {"bad user number", "users.bbs=Ann;A;B;many\n", "not a number: many"},
      {"too many user fields", "users.bbs=a;b;c;1;2;3;v;d;1;2;3;f;l;b;1;extra\n", "users.bbs holds 1 to 15 fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TempBoard t;
    EXPECT_EQ(t.Make(c.text), 1);
    EXPECT_NE(ReadBytes(t.root + "/make_board.err").find(c.message), std::string::npos)
        << ReadBytes(t.root + "/make_board.err");
    // A refused description must leave no CONFIG.RA behind.
    EXPECT_FALSE(fixture::fs::exists(t.board + "/CONFIG.RA"));
  }
}

}  // namespace
