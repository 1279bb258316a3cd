// A fixture for the board adapters: kit and door state as at load, a
// scratch directory that is the program's directory (its DOLK.LOG gets the
// log lines), the time zone UTC, and helpers to open a base and read all of
// its records.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adapters/user_source.h"
#include "door/door_reset.h"
#include "kit/core/kit_dirs.h"
#include "kit/session/kit_reset.h"
#include "tests/support/board_fixture.h"
#include "tests/support/user_bases.h"

namespace adapter_test {

namespace fs = std::filesystem;

class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKit();
    ResetDoor();
    dir = board.root;
    KitDirs.ProgramDir = (dir + "/").c_str();
  }
  void TearDown() override { ResetUserSource(); }

  std::string Log() { return fixture::ReadBytes(dir + "/DOLK.LOG"); }

  // Opens the file as its name tells, or as the kind named; false when the
  // base cannot be read.
  bool Open(const std::string& path, const UserBaseFormat* named = nullptr) {
    return OpenUserSource(LocateUserBase(path, named));
  }

  // Every record, read in blocks of the given size.
  static std::vector<UserRecord> ReadAll(int block = 64) {
    std::vector<UserRecord> out;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(block) * kUserRecordSize);
    for (std::int32_t first = 0;; first += block) {
      const int got = ReadUserSource(first, block, buf.data());
      for (int k = 0; k < got; ++k) {
        UserRecord r;
        std::copy_n(buf.data() + static_cast<std::size_t>(k) * kUserRecordSize, kUserRecordSize, r.bytes.data());
        out.push_back(r);
      }
      if (got < block) return out;
    }
  }

  // Every user a walk by names stops at (the test says yes to all), with the
  // names it was shown and its index, and the user read whole. A walk that
  // is not numbered (a search's) keeps no index; its reader may ask the
  // test about a user the board does not list, which it must not stop at.
  struct Walked {
    std::int32_t index;
    std::string name, handle;
    UserRecord whole;
  };
  static std::vector<Walked> WalkAll(bool numbered = true) {
    std::vector<Walked> out;
    UserWalk w{.numbered = numbered};
    // A test that stops at every user and keeps the names it was shown
    // (which are valid only while it runs).
    struct Seen {
      std::string name, handle;
    } seen;
    const NameTest test{[](const void* c, const UserNames& n) {
                          Seen& s = *const_cast<Seen*>(static_cast<const Seen*>(c));
                          s.name = n.name;
                          s.handle = n.handle;
                          return true;
                        },
                        &seen};
    while (WalkUserSource(w, test)) {
      Walked x{w.index, seen.name, seen.handle, {}};
      EXPECT_TRUE(ReadWalkedUser(w, x.whole.bytes.data())) << "user " << w.index;
      out.push_back(x);
    }
    return out;
  }

  static std::vector<std::string> Names(const std::vector<UserRecord>& records) {
    std::vector<std::string> out;
    for (const UserRecord& r : records) out.push_back(r.View().Name().str());
    return out;
  }

  fixture::TempBoard board;
  std::string dir;
  user_bases::ScopedTimeZone utc{"UTC"};
};

}  // namespace adapter_test
