// The tree's copies of the board fixtures against the team's fixtures beside
// the project, when a checkout has them: a fixture changed there and not
// here would leave the tests reading stale bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/board_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(FixtureCopiesTest, EverySharedFixtureHasTheSameBytesInTheTree) {
  const std::string shared = fixture::SharedFixtures();
  std::vector<std::string> sets;
  for (const char* set : {"boards", "real-board"})
    if (fs::is_directory(shared + "/" + set)) sets.push_back(set);
  if (sets.empty()) GTEST_SKIP() << "no fixtures in " << shared << ": the tree's copies in tests/data are used alone";
  std::vector<std::string> missing;
  int compared = 0;
  for (const std::string& set : sets) {
    for (const auto& e : fs::recursive_directory_iterator(shared + "/" + set)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), shared).string();
      const std::string copy = fixture::DataDir() + "/" + rel;
      if (!fs::exists(copy)) {
        missing.push_back(rel);
        continue;
      }
      SCOPED_TRACE(rel);
      EXPECT_TRUE(fixture::ReadBytes(copy) == fixture::ReadBytes(e.path().string()))
          << "tests/data/" << rel << " differs from " << e.path().string() << ": copy it in";
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
  for (const std::string& rel : missing)
    ADD_FAILURE() << rel << " is beside the project but not in tests/data: copy it in with its README line";
}

}  // namespace
