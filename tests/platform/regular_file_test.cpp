// What counts as a regular file at a host path: never a FIFO (whose open
// would wait for a writer), a directory or nothing.
#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(RegularFileTest, OnlyARegularFileOrALinkToOne) {
  std::string tmpl = (fs::temp_directory_path() / "dolk_regular_XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so the directory's real name is known
  // only after this call and dir is copied from it below.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/file") << "x";
  std::ofstream(dir + "/empty");
  // Nothing ever opens this FIFO for writing, so a check that did a plain blocking open for
  // reading would hang here instead of failing.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  fs::create_directory(dir + "/sub");
  fs::create_symlink(dir + "/file", dir + "/link");
  // The target is never created, so following this link finds no file, while the link above leads
  // to a real one.
  fs::create_symlink(dir + "/gone", dir + "/dangling");
  struct Case {
    const char* name;
    bool regular;
  } cases[] = {{"file", true},  {"empty", true},     {"link", true},     {"fifo", false},
               {"sub", false},  {"dangling", false}, {"missing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::IsRegularFile(dir + "/" + c.name), c.regular);
  }
  fs::remove_all(dir);
}

TEST(RegularFileTest, TheStartOfARegularFile) {
  std::string tmpl = (fs::temp_directory_path() / "dolk_regular_XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  // These are 15 bytes: asking for 6 yields "SQLite", 15 yields the whole text, and 16 is one byte
  // too many, so the call must report false.
  std::ofstream(dir + "/file") << "SQLite format 3";
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  fs::create_directory(dir + "/sub");
  struct Case {
    const char* name;
    std::size_t n;
    bool read;
  } cases[] = {{"file", 6, true}, {"file", 15, true}, {"file", 16, false},
               {"fifo", 1, false}, {"sub", 1, false}, {"missing", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.n));
    // Holds the largest n in the table, 16; a longer case needs a larger buffer.
    std::uint8_t out[16] = {};
    EXPECT_EQ(host::ReadFileStart(dir + "/" + c.name, out, c.n), c.read);
    if (c.read) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), c.n), std::string("SQLite format 3").substr(0, c.n));
    }
  }
  fs::remove_all(dir);
}

}  // namespace
