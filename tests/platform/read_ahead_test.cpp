// Small reads of read-only files are served from one read-ahead: whatever
// the order of reads, seeks and tells on several files, each handle reads
// its file's bytes in order, as it would without it.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host.h"

namespace {

namespace fs = std::filesystem;

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/readahead.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    for (int f = 0; f < 2; ++f) {
      std::string& t = text[f];
      for (int i = 0; t.size() < 40000; ++i) t += "file" + std::to_string(f) + " line " + std::to_string(i) + "\r\n";
      std::ofstream(dir + "/F" + std::to_string(f), std::ios::binary) << t;
    }
  }
  void TearDown() override { fs::remove_all(dir); }

  host::FileHandle Open(int f) {
    host::FileHandle h = host::kNoFile;
    EXPECT_EQ(files.Open(dir + "/F" + std::to_string(f), host::open_mode::kDenyWrite, h), host::kOk);
    return h;
  }
  std::string Read(host::FileHandle h, std::size_t n) {
    std::string b(n, '\0');
    std::size_t got = 0;
    EXPECT_EQ(files.Read(h, b.data(), n, got), host::kOk);
    b.resize(got);
    return b;
  }
  std::int64_t Tell(host::FileHandle h) {
    std::int64_t pos = -1;
    EXPECT_EQ(files.Tell(h, pos), host::kOk);
    return pos;
  }

  host::Files& files = host::LinuxFiles();
  std::string dir, text[2];
};

TEST_F(ReadAheadTest, EachHandleReadsItsOwnBytesInOrder) {
  host::FileHandle a = Open(0), b = Open(1);
  std::size_t at[2] = {0, 0};
  auto expect = [&](int f, const std::string& got) {
    EXPECT_EQ(got, text[f].substr(at[f], got.size())) << "file " << f << " at " << at[f];
    at[f] += got.size();
  };
  // Small reads taking turns, a large one between, tells and a seek.
  for (int round = 0; round < 20; ++round) {
    expect(0, Read(a, 128));
    expect(0, Read(a, 100));
    expect(1, Read(b, 128));
    EXPECT_EQ(Tell(a), static_cast<std::int64_t>(at[0]));
    EXPECT_EQ(Tell(b), static_cast<std::int64_t>(at[1]));
    if (round == 7) expect(0, Read(a, 5000));
    if (round == 11) {
      ASSERT_EQ(files.Seek(b, 300), host::kOk);
      at[1] = 300;
    }
  }
  // To the end: the last small read is short, then nothing.
  std::string rest;
  for (std::string s; !(s = Read(a, 1000)).empty();) rest += s;
  EXPECT_EQ(rest, text[0].substr(at[0]));
  EXPECT_EQ(files.Close(a), host::kOk);
  expect(1, Read(b, 128));
  EXPECT_EQ(files.Close(b), host::kOk);
}

}  // namespace
