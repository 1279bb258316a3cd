// The board fixture tool: its files checked at raw offsets, so that a
// mistake shared by the tool and the kit's record accessors cannot hide.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/board_fixture.h"

namespace {

using fixture::ReadBytes;

unsigned U16(const std::string& b, std::size_t off) {
  return static_cast<unsigned char>(b[off]) | static_cast<unsigned char>(b[off + 1]) << 8;
}
std::string Str(const std::string& b, std::size_t off) {
  return b.substr(off + 1, static_cast<unsigned char>(b[off]));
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
                   "dorinfo.port=COM3\n"
                   "useron=SOMEONE ELSE;1\n"
                   "useron=JOHN DOE;4;JD;Springfield\n"),
            0);
  std::string cfg = ReadBytes(t.board + "/CONFIG.RA");
  ASSERT_EQ(cfg.size(), 6331u);
  EXPECT_EQ(U16(cfg, 0), 0x1FFu);
  EXPECT_EQ(cfg[1538], 1);
  EXPECT_EQ(Str(cfg, 1410), "C:\\RA\\RA*N.LOG");
  EXPECT_EQ(Str(cfg, 1056), t.board + "/");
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
  EXPECT_EQ(Str(exi, 241), "JOHN DOE");
  EXPECT_EQ(exi[241 + 435] & 0x02, 0x02);

  std::string dor = ReadBytes(t.node + "/DORINFO1.DEF");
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
  ASSERT_EQ(t.Make("config.multinode=0\nconfig.place=node\ndorinfo.port=none\nuseron=none\n"), 0);
  EXPECT_TRUE(fixture::fs::exists(t.node + "/CONFIG.RA"));
  EXPECT_TRUE(fixture::fs::exists(t.board + "/EXITINFO.BBS"));
  EXPECT_FALSE(fixture::fs::exists(t.node + "/EXITINFO.BBS"));
  EXPECT_FALSE(fixture::fs::exists(t.board + "/DORINFO1.DEF"));
  EXPECT_FALSE(fixture::fs::exists(t.board + "/USERON.BBS"));
}

TEST(MakeBoardTest, BadDescriptionsAreRefusedWithTheLine) {
  struct Case { const char* name; const char* text; const char* message; } cases[] = {
      {"unknown key", "\n\nuser.nmae=X\n", "line 3: unknown key user.nmae"},
      {"no equals", "config.version\n", "line 1: no \"=\""},
      {"bad number", "exitinfo.baud=fast\n", "not a number: fast"},
      {"bad useron", "useron=JOHN\n", "useron is NAME;LINE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TempBoard t;
    EXPECT_EQ(t.Make(c.text), 1);
    EXPECT_NE(ReadBytes(t.root + "/make_board.err").find(c.message), std::string::npos)
        << ReadBytes(t.root + "/make_board.err");
    EXPECT_FALSE(fixture::fs::exists(t.board + "/CONFIG.RA"));
  }
}

TEST(MakeBoardTest, UsersBbsRecordsAtTheirOffsetsInFileOrder) {
  fixture::TempBoard t;
  ASSERT_EQ(t.Make("users.bbs=Ann Lee;Annie;Oslo;12;345;100;555-1;555-2;A1;A2;A3;01-02-93;03-04-96;05-06-70;1\n"
                   "users.bbs=Bo Jones\n"),
            0);
  std::string u = ReadBytes(t.board + "/USERS.BBS");
  ASSERT_EQ(u.size(), 2 * 1016u);
  auto i32 = [&](std::size_t off) { return U16(u, off) | U16(u, off + 2) << 16; };
  EXPECT_EQ(Str(u, 0), "Ann Lee");
  EXPECT_EQ(Str(u, 266), "Annie");
  EXPECT_EQ(Str(u, 36), "Oslo");
  EXPECT_EQ(i32(460), 12u);
  EXPECT_EQ(i32(464), 345u);
  EXPECT_EQ(U16(u, 450), 100u);
  EXPECT_EQ(Str(u, 403), "555-1");
  EXPECT_EQ(Str(u, 387), "555-2");
  EXPECT_EQ(Str(u, 113) + Str(u, 164) + Str(u, 215), "A1A2A3");
  EXPECT_EQ(Str(u, 887) + Str(u, 425) + Str(u, 896), "01-02-9303-04-9605-06-70");
  EXPECT_EQ(u[961], 1);
  EXPECT_EQ(Str(u, 1016), "Bo Jones");
  EXPECT_EQ(Str(u, 1016 + 266), "");
  EXPECT_EQ(i32(1016 + 460), 0u);
  // Without any users.bbs line there is no user file.
  fixture::TempBoard none;
  ASSERT_EQ(none.Make(""), 0);
  EXPECT_FALSE(std::filesystem::exists(none.board + "/USERS.BBS"));
}

}  // namespace
