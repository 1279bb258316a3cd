// A file mapped for reading: what it shows, a board's writes seen through
// it at once, and a file cut short under it, whose lost pages read as zeros
// where they would have ended the program with SIGBUS.
#include "platform/file_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/board_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(FileMapTest, AMappingShowsTheFileAndItsWritesAndSurvivesItsCut) {
  fixture::TempBoard t;
  const std::string path = t.root + "/users.dat";
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  fixture::WriteBytes(path, std::string(4 * page, 'a'));
  host::FileMapping m;
  ASSERT_TRUE(host::MapFile(path, m));
  ASSERT_EQ(m.size, 4 * page);
  EXPECT_EQ(m.data[3 * page + 7], 'a');
  EXPECT_EQ(m.stamp.size, static_cast<std::int64_t>(4 * page));
  EXPECT_EQ(m.stamp, host::FileStampOf(path));
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(page));
    f.put('b');
  }
  EXPECT_EQ(m.data[page], 'b') << "the page cache itself";
  // Cut to one page: the three after it are gone from the file.
  fs::resize_file(path, page);
  const std::uint64_t lost = host::MappedPagesLost();
  EXPECT_EQ(m.data[2 * page + 1], 0);
  EXPECT_EQ(m.data[3 * page], 0);
  EXPECT_EQ(host::MappedPagesLost(), lost + 2);
  EXPECT_EQ(m.data[0], 'a');
  EXPECT_NE(m.stamp, host::FileStampOf(path));
  host::UnmapFile(m);
  EXPECT_EQ(m.data, nullptr);
  // An empty file maps as nothing; no file, or a directory, does not map.
  fixture::WriteBytes(path, "");
  EXPECT_TRUE(host::MapFile(path, m));
  EXPECT_EQ(m.size, 0u);
  EXPECT_FALSE(host::MapFile(t.root + "/none", m));
  EXPECT_FALSE(host::MapFile(t.root, m));
  EXPECT_FALSE(host::FileStampOf(t.root + "/none").exists);
}

}  // namespace
