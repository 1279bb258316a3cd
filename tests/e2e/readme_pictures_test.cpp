// The README's pictures: the first page, the information screen and a
// search on the tryout board, each the exact capture of the local screen.
// Written only when DOLK_PICTURE_DIR names a directory
// (scripts/screenshots.sh sets it and renders the captures).
#include <gtest/gtest.h>

#include "tests/e2e/door_session.h"

namespace e2e {
namespace {

TEST(ReadmePicturesTest, FirstPageInformationScreenAndSearch) {
  const char* dir = std::getenv("DOLK_PICTURE_DIR");
  if (!dir) GTEST_SKIP() << "DOLK_PICTURE_DIR is not set";
  SessionOptions o;
  o.board = fixture::ReadBytes(std::string(DOLK_SOURCE_DIR) + "/tools/tryout_board.txt");
  o.config = {"", "50", "N", "7", "-= pRIVATE =-", "0"};
  DoorSession s(o);
  ASSERT_TRUE(s.CallerShows("PaGE [1/3]", 8000));
  ASSERT_TRUE(s.CallerShows("[EXIT]"));
  // The press-enter prompt blinks (light grey, white, light grey): a
  // picture that shows it is taken while it is light grey, so that every
  // run gives the same picture.
  auto save = [&](const char* name) {
    s.Settle(300, 800);
    std::optional<PcScreen> cap;
    ASSERT_TRUE(s.WaitFor([&] {
      cap = s.Capture();
      return cap && (!cap->Shows("-= sMACK eNTER =-", 21, 21) || cap->Attr(33, 21) == 0x07);
    }, 5000));
    fixture::WriteBytes(std::string(dir) + "/" + name,
                        std::string(reinterpret_cast<const char*>(cap->cells.data()), cap->cells.size()));
  };
  save("first_page.bin");
  s.CallerRight(4);
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("USERS NAME/HANDLE: ["));
  s.CallerTypes("Maja Rantanen");
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("sMACK eNTER"));
  save("information.bin");
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("PaGE [1/3]"));
  s.CallerRight(5);
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("NAME TO SEARCH FOR: ["));
  s.CallerTypes("ar");
  s.CallerEnter();
  ASSERT_TRUE(s.CallerShows("sMACK eNTER"));
  save("search.bin");
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
