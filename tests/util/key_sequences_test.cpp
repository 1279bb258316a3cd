// The key table's matcher on its own: what each byte after ESC does to a
// sequence, and the keys of the table's byte runs (the decoders' tests run
// the same runs through the caller's and the sysop's decoders).
#include "util/key_sequences.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/key_sequence_cases.h"

namespace {

// Feeds the bytes after ESC; the result of each byte, one letter a byte:
// m more, k key, n no key, b broken.
std::string Steps(KeySequence& seq, std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    switch (seq.Feed(static_cast<std::uint8_t>(c))) {
      case KeyMatch::kMore: out += 'm'; break;
      case KeyMatch::kKey: out += 'k'; break;
      case KeyMatch::kNoKey: out += 'n'; break;
      case KeyMatch::kBroken: out += 'b'; break;
    }
  }
  return out;
}

TEST(KeySequenceTest, EachByteGoesOnCompletesOrBreaksTheSequence) {
  struct Case {
    const char* name;
    std::string bytes;  // after ESC
    std::string steps;
    std::string kept;   // Bytes() afterwards
    std::uint8_t key;
  } cases[] = {
      {"cursor key", "[A", "mk", "[A", 0x48},
      {"parameters, then the final byte", "[1;5C", "mmmmk", "[1;5C", 0x74},
      {"SS3", "OP", "mk", "OP", 0x3B},
      {"SS3 with a modifier", "O5P", "mmk", "O5P", 0x5E},
      {"Linux console", "[[B", "mmk", "[[B", 0x3C},
      {"intermediate bytes go on", "[1 q", "mmmn", "[1 q", 0},
      {"private marker", "[?25h", "mmmmn", "[?25h", 0},
      {"not a sequence", "x", "b", "", 0},
      {"a control byte breaks it and is not kept", "[1\r", "mmb", "[1", 0},
      {"DEL breaks it", "[\x7f", "mb", "[", 0},
      {"a byte above 0x7E breaks it", "[2\xe9", "mmb", "[2", 0},
      {"SS3 takes no intermediate", "O ", "mb", "O", 0},
      {"Linux console takes one letter", "[[1", "mmb", "[[", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeySequence seq;
    EXPECT_EQ(Steps(seq, c.bytes), c.steps);
    EXPECT_EQ(seq.Bytes(), c.kept);
    if (c.steps.back() == 'k') {
      EXPECT_EQ(seq.key, c.key);
    }
  }
}

TEST(KeySequenceTest, ALongSequenceIsConsumedWholeAndNamesNoKey) {
  KeySequence seq;
  std::string bytes = "[" + std::string(40, '1') + "~";
  std::string steps = Steps(seq, bytes);
  EXPECT_EQ(steps, std::string(41, 'm') + "n");
  EXPECT_EQ(seq.Bytes().size(), KeySequence::kMaxBytes);
  EXPECT_TRUE(seq.overflow);
  seq.Reset();
  EXPECT_FALSE(seq.Started());
  EXPECT_EQ(Steps(seq, "[2~"), "mmk");
  EXPECT_EQ(seq.key, 0x52);
}

// The runs of the shared table, sequence by sequence, straight through the
// table: every key-less run yields nothing, every key its scan code.
TEST(KeySequenceTest, TheSharedRunsThroughTheTable) {
  for (const key_cases::Case& c : key_cases::kShared) {
    SCOPED_TRACE(c.name);
    std::string keys;
    KeySequence seq;
    bool inSequence = false;
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(c.sent[i]);
      if (!inSequence) {
        if (b == 0x1B) inSequence = true;
        else keys += b == 0x7F ? '\b' : static_cast<char>(b);  // DEL is Backspace to both decoders
        continue;
      }
      KeyMatch m = seq.Feed(b);
      ASSERT_NE(m, KeyMatch::kBroken) << "at byte " << i;
      if (m == KeyMatch::kMore) continue;
      if (m == KeyMatch::kKey) keys += key_cases::X(seq.key);
      seq.Reset();
      inSequence = false;
    }
    EXPECT_FALSE(inSequence);
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
