// Another board's user base: the input's tail as a Synchronet user.tab or
// user.dat, a Mystic users.dat or a plain table, opened and read through
// the user source in blocks of every size the door uses and one record at a
// time, and by names as a search walks it. Every listed user reads as a
// record with a name (the list never shows an empty row for a user of the
// board), the reads agree with one another, the walk meets every user by
// the names of its record and reads the same record, a search's walk stops
// at the users whose records' names match, and nothing is read past the
// last record.
//
// Input: a selector byte (bits 0-1 the kind, bits 2-3 how many times the
// file's bytes repeat), then the file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/user_source.h"
#include "door/search.h"
#include "fuzz/fuzz_support.h"
#include "util/text.h"

namespace {

struct Kind {
  const char* file;
  std::size_t recordSize;  // 0 for a table
};
constexpr Kind kKinds[] = {{"user.tab", 1000}, {"user.dat", 834}, {"users.dat", 1536}, {"users.tsv", 0}};

std::vector<std::uint8_t> ReadAll(int block) {
  std::vector<std::uint8_t> all, buf(static_cast<std::size_t>(block) * kUserRecordSize);
  for (std::int32_t first = 0;; first += block) {
    const int got = ReadUserSource(first, block, buf.data());
    FUZZ_CHECK(got >= 0 && got <= block);
    all.insert(all.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got) * kUserRecordSize);
    if (got < block) return all;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::ResetForInput();
  const Kind& kind = kKinds[data[0] & 3];
  static constexpr int kRepeats[] = {1, 2, 5, 40};
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string file;
  for (int i = 0; i < kRepeats[(data[0] >> 2) & 3]; ++i) file += body;
  fuzz::WriteFile(kind.file, file);
  fuzz::RunGuarded([&] {
    if (!OpenUserSource(LocateUserBase(fuzz::ScratchPath(kind.file)))) {
      FUZZ_CHECK(kind.recordSize == 0);  // only a table can be no base at all
      FUZZ_CHECK(UserSourceCount() == 0);
      return;
    }
    const std::int32_t count = UserSourceCount();
    if (kind.recordSize > 0) FUZZ_CHECK(static_cast<std::size_t>(count) <= file.size() / kind.recordSize);
    const std::vector<std::uint8_t> blocks = ReadAll(64), pages = ReadAll(11), single = ReadAll(1);
    FUZZ_CHECK(blocks.size() == static_cast<std::size_t>(count) * kUserRecordSize);
    FUZZ_CHECK(blocks == pages && blocks == single);
    // The walk by names meets every user in order, by the names of the
    // whole record, and reads the same whole record.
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
    std::int32_t walked = 0;
    std::vector<std::uint8_t> whole(kUserRecordSize);
    for (UserWalk w; WalkUserSource(w, test); ++walked) {
      FUZZ_CHECK(w.index == walked && walked < count);
      const ConstUserView u(blocks.data() + static_cast<std::size_t>(walked) * kUserRecordSize);
      FUZZ_CHECK(!u.Name().empty());
      FUZZ_CHECK(seen.name == u.Name().str() && seen.handle == u.Handle().str());
      FUZZ_CHECK(ReadWalkedUser(w, whole.data()));
      FUZZ_CHECK(std::equal(whole.begin(), whole.end(), u.Data()));
    }
    FUZZ_CHECK(walked == count);
    // A search's walk (no numbers, its text's ASCII run for the reader) for
    // a piece of the file: it stops at the users whose record's name holds
    // the text, in order, and reads their whole records.
    struct Search {
      std::string folded;
    } search{UpperStr(body.substr(body.size() / 2, std::min<std::size_t>(body.size() / 2, 2))).str()};
    const NameTest searchTest(
        [](const void* c, const UserNames& n) { return MatchFolded(static_cast<const Search*>(c)->folded, n.name); },
        &search, AsciiRunOf(search.folded));
    std::int32_t next = 0;
    for (UserWalk w{.numbered = false}; WalkUserSource(w, searchTest);) {
      while (next < count &&
             !MatchFolded(search.folded, ConstUserView(blocks.data() + static_cast<std::size_t>(next) * kUserRecordSize).Name().view()))
        ++next;
      FUZZ_CHECK(next < count);
      FUZZ_CHECK(ReadWalkedUser(w, whole.data()));
      FUZZ_CHECK(std::equal(whole.begin(), whole.end(), blocks.data() + static_cast<std::size_t>(next) * kUserRecordSize));
      ++next;
    }
    for (; next < count; ++next)
      FUZZ_CHECK(!MatchFolded(search.folded,
                              ConstUserView(blocks.data() + static_cast<std::size_t>(next) * kUserRecordSize).Name().view()));
    std::vector<std::uint8_t> one(kUserRecordSize);
    FUZZ_CHECK(ReadUserSource(count, 1, one.data()) == 0);
    FUZZ_CHECK(ReadUserSource(-1, 1, one.data()) == 0);
  });
  ResetUserSource();
  return 0;
}
