// The command line: answers that end the program and mistakes.
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  CommandLineResult result;
  std::string out, err;
};

Outcome Read(std::vector<std::string> words) {
  words.insert(words.begin(), "vok_user");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  std::ostringstream out, err;
  Outcome o;
  o.result = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

TEST(CommandLineTest, AnswersAndMistakes) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    bool run;
    int code;
    const char* outHas;  // "" for nothing written
    const char* errHas;
  } cases[] = {
      {"no options start the door", {}, true, 0, "", ""},
      {"--help", {"--help"}, false, 0, "Usage: vok_user", ""},
      {"--version", {"--version"}, false, 0, "vok_user 0.5", ""},
      {"an unknown long option", {"--frobnicate"}, false, 2, "", "--frobnicate"},
      {"an unknown short option", {"-Z"}, false, 2, "", "Usage: vok_user"},
      {"help wins over later words", {"--help", "extra"}, false, 0, "Usage:", ""},
      {"--users with its path starts the door", {"--users", "/sbbs/data"}, true, 0, "", ""},
      {"--users=PATH", {"--users=/srv/enigma/db/user.sqlite3"}, true, 0, "", ""},
      {"--users without its path", {"--users"}, false, 2, "", "--users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = Read(c.words);
    EXPECT_EQ(o.result.run, c.run);
    EXPECT_EQ(o.result.exitCode, c.code);
    if (*c.outHas) EXPECT_NE(o.out.find(c.outHas), std::string::npos) << o.out;
    else EXPECT_EQ(o.out, "");
    if (*c.errHas) EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
    else EXPECT_EQ(o.err, "");
  }
}

TEST(CommandLineTest, UsersNamesTheUserBase) {
  Read({"--users", "/sbbs/data/user/user.tab"});
  EXPECT_EQ(DoorOptions.Users, "/sbbs/data/user/user.tab");
  EXPECT_NE(Read({"--help"}).out.find("--users PATH"), std::string::npos);
  Read({});
  EXPECT_EQ(DoorOptions.Users, "");
}

}  // namespace
