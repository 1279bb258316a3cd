// Loading a shared library by the first of its names that loads, and the
// loader's message when none does.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SharedLibraryTest, TheFirstNameThatLoadsOrTheLastNamesMessage) {
  std::string error = "left from before";
  void* lib = host::LoadSharedLibrary({"libdolk-no-such-library.so.9", "libm.so.6"}, error);
  ASSERT_NE(lib, nullptr) << error;
  EXPECT_EQ(error, "");
  EXPECT_NE(host::SharedLibrarySymbol(lib, "cos"), nullptr);
  EXPECT_EQ(host::SharedLibrarySymbol(lib, "dolk_no_such_symbol"), nullptr);

  EXPECT_EQ(host::LoadSharedLibrary({"libdolk-first.so.1", "libdolk-second.so.2"}, error), nullptr);
  EXPECT_NE(error.find("libdolk-second.so.2"), std::string::npos) << error;
}

}  // namespace
