// The command line: answers that end the program and mistakes.
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one call of ReadCommandLine left behind: its result and the full text of both streams. The
// parsed options are not in here; they land in the global DoorOptions, which the tests read
// straight after the call.
struct Outcome {
  CommandLineResult result;
  std::string out, err;
};

// Runs ReadCommandLine on the given words with string streams in place of the terminal. The words
// are taken by value because argv needs writable char pointers; they point into this copy, which
// lives until the return.
Outcome Read(std::vector<std::string> words) {
  // The program name has to go in before any pointer is taken: inserting moves the strings, and
  // pointers collected earlier would no longer be valid.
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
    // 0 when the door starts or the answer was asked for (help, version), 2 for a mistake.
    int code;
    const char* outHas;  // "" for nothing written
    const char* errHas;
  } cases[] = {
      {"no options start the door", {}, true, 0, "", ""},
      {"--help", {"--help"}, false, 0, "Usage: vok_user", ""},
      {"--version", {"--version"}, false, 0, "vok_user 0.5", ""},
      {"-h", {"-h"}, false, 0, "Usage: vok_user", ""},
      {"-?", {"-?"}, false, 0, "Usage: vok_user", ""},
      {"-V", {"-V"}, false, 0, "vok_user 0.5", ""},
      {"-? after a mistake still helps", {"-Z", "-?"}, false, 0, "Usage: vok_user", ""},
      {"an unknown long option", {"--frobnicate"}, false, 2, "", "--frobnicate"},
      {"an unknown short option", {"-Z"}, false, 2, "", "Usage: vok_user"},
      {"help wins over later words", {"--help", "extra"}, false, 0, "Usage:", ""},
      {"a node that is no number", {"-N", "x"}, false, 2, "", "-N x: a node from 1 to 255"},
      {"node 0", {"--node=0"}, false, 2, "", "Usage: vok_user"},
      {"a descriptor with a sign", {"-H", "-3"}, false, 2, "", "-H -3: a descriptor number"},
      {"--connect without a port", {"--connect", "host"}, false, 2, "", "--connect host: HOST:PORT"},
      {"-D without its path", {"-D"}, false, 2, "", "-D"},
      {"an empty -D", {"-D", ""}, false, 2, "", "-D: an empty path"},
      {"an empty --log", {"--log="}, false, 2, "", "--log: an empty path"},
      {"--users with its path starts the door", {"--users", "/sbbs/data"}, true, 0, "", ""},
      {"--users=PATH", {"--users=/srv/enigma/db/user.sqlite3"}, true, 0, "", ""},
      {"--users without its path", {"--users"}, false, 2, "", "--users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = Read(c.words);
    EXPECT_EQ(o.result.run, c.run);
    EXPECT_EQ(o.result.exitCode, c.code);
    // An empty expectation demands an empty stream, not just any text, so each row also checks
    // that answers stay out of err and mistakes out of out. For "-Z", "-?" this means the mistake
    // in -Z leaves no message once help is asked for.
    if (*c.outHas) EXPECT_NE(o.out.find(c.outHas), std::string::npos) << o.out;
    else EXPECT_EQ(o.out, "");
    if (*c.errHas) EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
    else EXPECT_EQ(o.err, "");
  }
}

// The options a board's door entry gives, each into its field.
TEST(CommandLineTest, SessionOptionsAreKept) {
  Outcome o = Read({"-D", "/sbbs/node1/DOOR32.SYS", "-H", "9", "-N", "12", "-L", "--log", "/var/log/vok.log",
                    "--connect", "127.0.0.1:4000", "--utf8"});
  EXPECT_TRUE(o.result.run) << o.err;
  EXPECT_EQ(DoorOptions.DropFile, "/sbbs/node1/DOOR32.SYS");
  EXPECT_EQ(DoorOptions.SocketFd, 9);
  EXPECT_EQ(DoorOptions.Node, 12);
  EXPECT_TRUE(DoorOptions.Local);
  EXPECT_EQ(DoorOptions.LogPath, "/var/log/vok.log");
  EXPECT_EQ(DoorOptions.Connect, "127.0.0.1:4000");
  EXPECT_TRUE(DoorOptions.Utf8);
  // The same fields through the other spellings, with values at the edges: 255 is the highest
  // node, and descriptor 0 is a real descriptor, distinct from the -1 that stands for none.
  o = Read({"--dropfile=door32.sys", "--socket=0", "--node", "255", "--local"});
  EXPECT_TRUE(o.result.run) << o.err;
  EXPECT_EQ(DoorOptions.DropFile, "door32.sys");
  EXPECT_EQ(DoorOptions.SocketFd, 0);
  EXPECT_EQ(DoorOptions.Node, 255);
  EXPECT_TRUE(DoorOptions.Local);
  // DoorOptions is global and still holds socket 0 and door32.sys from the call before, so an
  // empty command line must put the defaults back.
  o = Read({});
  EXPECT_EQ(DoorOptions.SocketFd, -1) << "read afresh each time";
  EXPECT_EQ(DoorOptions.DropFile, "");
  Read({"--help"});
  for (const char* option : {"-D, --dropfile PATH", "-H, --socket FD", "-N, --node NODE", "-L, --local",
                             "--log PATH", "--connect HOST:PORT", "--utf8"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(Read({"--help"}).out.find(option), std::string::npos);
  }
}

// The usage names what the door needs, where it looks and the environment
// it reads, in lines that fit a terminal.
TEST(CommandLineTest, UsageNamesTheFilesAndTheEnvironment) {
  std::ostringstream os;
  WriteUsage(os);
  const std::string usage = os.str();
  for (const char* word : {"VOK_USER.CFG", "CONFIG.RA", "EXITINFO.BBS", "DORINFO1.DEF", "USERS.BBS", "DOLK.LOG",
                           "RA ", "FOSSIL_COM<n>", "DOS_DRIVE_<X>", "DOLK_SCREEN_FILE", "DOLK_MONITOR_SOCKET",
                           "Exit status"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(usage.find(word), std::string::npos);
  }
  std::istringstream lines(usage);
  // getline drops the line feed, so 79 counts only the characters shown.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

TEST(CommandLineTest, UsersNamesTheUserBase) {
  Read({"--users", "/sbbs/data/user/user.tab"});
  EXPECT_EQ(DoorOptions.Users, "/sbbs/data/user/user.tab");
  EXPECT_NE(Read({"--help"}).out.find("--users PATH"), std::string::npos);
  // A call without --users must clear the path the first call stored.
  Read({});
  EXPECT_EQ(DoorOptions.Users, "");
}

// Every option the usage shows is in the manual page's synopsis and options
// and in the README's synopsis and table of options: the three say the same.
TEST(CommandLineTest, TheManualAndTheReadmeNameEveryOptionOfTheUsage) {
  std::ostringstream usage;
  WriteUsage(usage);
  // The options are the words of the usage's option lines that begin with
  // "-": every line up to the first empty one after the options.
  std::vector<std::vector<std::string>> options;  // each line's forms ("-D", "--dropfile")
  std::istringstream lines(usage.str());
  std::string line;
  bool inOptions = false;
  while (std::getline(lines, line)) {
    // rfind with position 0 is a plain prefix test. Empty lines before the first option line do
    // not end the search; only one after it does.
    if (line.rfind("  -", 0) == 0) inOptions = true;
    else if (inOptions && line.empty()) break;
    if (!inOptions || line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    std::string w;
    // Each entry gets at least one form, since the first word of such a line begins with "-";
    // forms.front() below relies on that.
    options.emplace_back();
    // Stops at the first word without a dash: "-D, --dropfile PATH" gives "-D" and "--dropfile",
    // and the placeholder and description are left out.
    while (words >> w && w[0] == '-') {
      if (w.back() == ',') w.pop_back();
      options.back().push_back(w);
    }
  }
  // Without a lower bound, a changed usage layout could leave the list empty and the loop below
  // would pass without checking anything.
  ASSERT_GE(options.size(), 10u) << usage.str();
  // A file that cannot be opened reads as an empty string; its sections are then empty too and the
  // assertions below stop the test.
  auto read = [](const std::string& name) {
    std::ifstream in(std::string(DOLK_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The manual page with its escapes of "-" taken out, and its sections.
  std::string man = read("docs/vok_user.1");
  // Turns "\-\-dropfile" into "--dropfile". Each pass removes one backslash, so the loop ends.
  for (std::size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");
  // Cuts text from one heading up to the next, the first included. A missing start gives an empty
  // string, a missing end the rest of the text. The end is looked for from the start onwards; for
  // the README it begins with a line feed, so it cannot match the starting heading itself.
  auto section = [](const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t a = text.find(from), b = text.find(to, a == std::string::npos ? 0 : a);
    return a == std::string::npos ? std::string() : text.substr(a, b == std::string::npos ? std::string::npos : b - a);
  };
  const std::string synopsis = section(man, ".SH SYNOPSIS", ".SH DESCRIPTION");
  const std::string manOptions = section(man, ".SH OPTIONS", ".SH HOW");
  const std::string readme = section(read("README.md"), "### The command line", "\n### ");
  ASSERT_FALSE(synopsis.empty());
  ASSERT_FALSE(manOptions.empty());
  ASSERT_FALSE(readme.empty());
  // In the README a table row names an option as `-D`, `--dropfile PATH`.
  const std::string readmeTable = readme.substr(readme.find("| Option |"));
  const std::string readmeSynopsis = readme.substr(0, readme.find("| Option |"));
  for (const std::vector<std::string>& forms : options) {
    SCOPED_TRACE(forms.front());
    // A synopsis names an option by one of its forms; the descriptions by
    // all of them.
    auto anyIn = [&](const std::string& text) {
      for (const std::string& f : forms)
        if (text.find(f) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(anyIn(synopsis)) << "the manual's synopsis";
    EXPECT_TRUE(anyIn(readmeSynopsis)) << "the README's synopsis";
    for (const std::string& f : forms) {
      EXPECT_NE(manOptions.find(f), std::string::npos) << f << ": the manual's options";
      // The backtick ties the match to the start of a code span; no closing one is asked for, as a
      // placeholder may follow the option.
      EXPECT_NE(readmeTable.find("`" + f), std::string::npos) << f << ": the README's table";
    }
  }
}

}  // namespace
