// The user information screen and the not-found message, checked on the
// local screen cell by cell while the door holds the screen.
#include <memory>

#include "door/door_text.h"
#include "door/list_screen.h"
#include "door/user_info.h"
#include "tests/door/door_fixture.h"

namespace door_test {
namespace {

using screen::AttrAt;
using screen::CharAt;
using screen::RowText;

// The heading as it stands in columns 4-60 of row 8. The literal is broken before CITY and D/L
// because C and D are hex digits and would be taken into the \xb4 escape.
const std::string kColumnHeading =
    "\xb4NAME/HANDLE\xc3-\xc4\xc4-\xc4\xc4\xb4" "CITY/GROUP\xc3\xc4-\xc4\xc4\xc4\xc4\xc4-"
    "\xc4\xc4\xc4\xc4-\xc4\xb4U/L\xc3-\xc4\xb4" "D/L\xc3";
// Line art for the same 57 cells of row 8. The user's heading covers its left part, so tests
// compare the rest from the offset where the heading ends.
const std::string kHeadingArt =
    "\xc4\xc4-\xc4-\xc4\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4-\xc4-\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4-\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4-\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "--\xc4\xc4\xc4-";
const std::string kIndicatorArt = "\xc4\xc4\xc4-\xc4\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4-\xc4-";

// The local screen as it stood at a moment: text and attribute of each cell.
struct Snapshot {
  std::vector<std::string> rows;  // rows 1-25
  std::vector<std::vector<std::uint8_t>> attrs;
  // Rows and columns count from 1 as on the screen, and both ends are included: Text(8, 4, 60)
  // takes 57 characters from offset 3 of rows[7].
  std::string Text(int y, int from, int to) const {
    return rows[static_cast<std::size_t>(y - 1)].substr(static_cast<std::size_t>(from - 1),
                                                        static_cast<std::size_t>(to - from + 1));
  }
  // Takes the column first, like AttrAt, while Text takes the row first.
  std::uint8_t Attr(int x, int y) const {
    return attrs[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
  }
};

// A full copy is needed because the door draws the list again once the prompt is answered; when
// ShowUserInfo returns, the information screen is gone.
Snapshot Take() {
  Snapshot s;
  for (int y = 1; y <= 25; ++y) {
    s.rows.push_back(RowText(y));
    std::vector<std::uint8_t> a;
    for (int x = 1; x <= 80; ++x) a.push_back(AttrAt(x, y));
    s.attrs.push_back(a);
  }
  return s;
}

// Works like a caller at the keyboard: View types a name, the hook from Watch copies the
// information screen at its prompt and presses Enter, and the test then inspects shown and blinks.
// Neither vector is emptied by View, so tests that loop over cases clear the one they check.
class UserInfoTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ResetUserInfo();
  }
  // At every wait: note the colour of "[NOT FOUND]"; at the press-enter
  // prompt take the screen and answer with Enter.
  void Watch() {
    keyboard.checks.clear();
    watcher = std::make_shared<std::function<void()>>();
    // A plain pointer, so that the function does not hold a shared_ptr to itself and keep itself
    // alive for good.
    std::function<void()>* hook = watcher.get();
    *hook = [this, hook] {
      if (RowText(21, 34, 44) == "[NOT FOUND]") {
        // Only a change of colour is noted, so several waits in the same colour count once and the
        // list does not depend on how often the door waits.
        if (blinks.empty() || blinks.back() != AttrAt(34, 21)) blinks.push_back(AttrAt(34, 21));
      }
      if (RowText(21, 33, 49) == "-= sMACK eNTER =-") {
        shown.push_back(Take());
        keyboard.Type("\r");
      }
      // Puts a copy back for the next wait; View empties the queue when the door is done.
      keyboard.checks.push_back(*hook);
    };
    keyboard.checks.push_back(*hook);
  }
  // Types the name at the VIEW NFO prompt and runs what the browse loop runs.
  void View(const std::string& text) {
    Watch();
    keyboard.Type(text + "\r");
    // An empty text makes PromptInput return true, and then nothing is looked up.
    if (!PromptInput(true)) ShowUserInfo();
    keyboard.checks.clear();
  }
  static TestUser Plain(const std::string& name, const std::string& handle) {
    return {name, handle, "Town", 1, 2};
  }

  std::vector<Snapshot> shown;      // the screen at each press-enter prompt
  std::vector<std::uint8_t> blinks; // colours "[NOT FOUND]" went through
  // Owns the hook. The copies in keyboard.checks reach it through a plain pointer, so it has to
  // stay alive as long as they can run.
  std::shared_ptr<std::function<void()>> watcher;
};

TEST_F(UserInfoTest, FindsTheWholeNameOrHandleInAnyCase) {
  // Eleven users fill page 1 and the twelfth begins page 2, so the lookup has to go beyond the
  // page on the screen.
  std::vector<TestUser> users = Numbered(12);  // the matches lie on page 2
  users.push_back(Plain("John Smith", "Jono"));
  users.push_back(Plain("Ann Lee", "Annie"));
  // The same name in capitals with another handle: finding "Jono" and not "Second" shows that the
  // first record in the file wins.
  users.push_back(Plain("JOHN SMITH", "Second"));
  struct Case {
    const char* name;
    const char* handles;
    std::string text;
    const char* heading;  // empty: not found
    const char* handle;
  } cases[] = {
      {"name as stored", "N", "John Smith", "JOHN SMITH", "Jono"},
      {"name in other case; the first of two equal names", "N", "jOHN sMITH", "JOHN SMITH", "Jono"},
      {"handle while UseHandles is N", "N", "annie", "ANN LEE", "Annie"},
      {"name while UseHandles is Y", "Y", "ANN LEE", "ANN LEE", "Annie"},
      {"a part of a name", "N", "John", "", ""},
      {"a leading space", "N", " Ann Lee", "", ""},
      {"a trailing space", "N", "Ann Lee ", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUsers(users);
    WriteConfig("100", c.handles);
    ShowFirstPage();
    shown.clear();
    View(c.text);
    // The text is forgotten whether or not a user was found, unlike in the list search, which
    // keeps a text that matched nothing.
    EXPECT_TRUE(Search.SearchText.empty());
    if (*c.heading == '\0') {
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(RowText(21, 34, 44), "[NOT FOUND]");
      // The list is not drawn again.
      EXPECT_EQ(RowText(9, 24, 29), "Town 1");
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    const Snapshot& s = shown[0];
    // The heading shows the stored name in capitals, not the text as typed, so "annie" leads to
    // ANN LEE.
    const std::string heading = std::string("\xb4 ") + c.heading + "`S NFO \xc3";
    EXPECT_EQ(s.Text(8, 4, 3 + static_cast<int>(heading.size())), heading);
    // "HANDLE: " takes eight cells from column 5, so the value starts at column 13 and ends at 12
    // plus its length.
    EXPECT_EQ(s.Text(11, 5, 12 + static_cast<int>(std::strlen(c.handle))), std::string("HANDLE: ") + c.handle);
    // Afterwards: the column heading and the current page with its indicator.
    EXPECT_EQ(RowText(8, 4, 60), kColumnHeading);
    EXPECT_EQ(AttrAt(4, 8), 8);
    // Fifteen users make two pages, and the page shown before, the first, must come back although
    // the match was on the second.
    EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/2] =-\xc4-");
    EXPECT_EQ(RowText(9, 24, 29), "Town 1");
    EXPECT_EQ(RowText(19, 24, 30), "Town 11");
  }
}

TEST_F(UserInfoTest, FieldsLabelsAndHeading) {
  UserRecord r;
  UserView u = r.View();
  u.SetName("bo j\x81rgensen");
  u.SetHandle("Bojo");
  u.SetLocation("Rivertown");
  u.SetVoicePhone("555-0100");
  u.SetDataPhone("555-0199");
  u.SetAddress1("1 Main St");
  u.SetAddress2("Flat 2");
  u.SetAddress3("North");
  u.SetSex(1);
  u.SetLastCallDate("03-17-96");
  u.SetFirstCallDate("01-02-93");
  u.SetBirthDate("12-31-70");
  // The numbers sit at the edges of their types: 65535 would turn into -1 if read as signed 16
  // bits, and 2147483647 is the largest signed 32-bit value. The negative upload count must keep
  // its sign.
  u.SetSecurity(65535);
  u.SetTimesCalled(1234);
  u.SetUploads(-5);
  u.SetDownloads(77);
  u.SetUploadsK(2147483647);
  u.SetDownloadsK(0);
  // The record is written as raw bytes, because many of the fields set above have no place in a
  // TestUser.
  WriteFile("USERS.BBS", std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()));
  WriteConfig("100");
  ShowFirstPage();
  // Equal to the level in the configuration, which is enough to see the private fields; one less
  // would print <hidden> for the phones, addresses and birth date.
  ExitInfo.User().SetSecurity(100);
  View("BO J\x9aRGENSEN");
  ASSERT_EQ(shown.size(), 1u);
  const Snapshot& s = shown[0];
  const std::string heading = "\xb4 BO J\x9aRGENSEN`S NFO \xc3";
  EXPECT_EQ(s.Text(8, 4, 3 + static_cast<int>(heading.size())), heading);
  // The heading is 22 cells long here, so the art goes on at column 26 with its 23rd character: it
  // is covered by the heading, not shifted.
  EXPECT_EQ(s.Text(8, 4 + static_cast<int>(heading.size()), 60), kHeadingArt.substr(heading.size()));
  EXPECT_EQ(s.Attr(4, 8), 8);
  EXPECT_EQ(s.Text(20, 44, 60), kIndicatorArt);
  struct Row {
    int x, y;
    const char* text;
  } rows[] = {
      {5, 10, "NAME: bo j\x81rgensen"},  {5, 11, "HANDLE: Bojo"},
      {5, 12, "CITY/GROUP: Rivertown"},  {5, 13, "HOME #: 555-0100"},
      {5, 14, "DATA #: 555-0199"},       {5, 15, "ADDRESS 1: 1 Main St"},
      {5, 16, "ADDRESS 2: Flat 2"},      {5, 17, "ADDRESS 3: North"},
      {5, 18, "SEX: MALE"},              {39, 10, "LAST DATE: 03-17-96"},
      {39, 11, "FIRST DATE: 01-02-93"},  {39, 12, "BIRTHDATE: 12-31-70"},
      {39, 13, "SECURITY: 65535"},       {39, 14, "TOTAL CALLS: 1234"},
      {39, 15, "UPLOADS: -5"},           {39, 16, "DOWNLOADS: 77"},
      {39, 17, "UPLOADS/K: 2147483647"}, {39, 18, "DOWNLOADS/K: 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const int len = static_cast<int>(std::strlen(row.text));
    // Labels start at column 5 or 39, with the value straight after. For "SEX: MALE" the nine
    // characters end at column 13, and that last cell is the one checked for the value's colour.
    EXPECT_EQ(s.Text(row.y, row.x, row.x + len - 1), row.text);
    // The first letter of the label light cyan, the rest cyan, the value
    // light grey.
    EXPECT_EQ(s.Attr(row.x, row.y), 11);
    EXPECT_EQ(s.Attr(row.x + 1, row.y), 3);
    EXPECT_EQ(s.Attr(row.x + len - 1, row.y), 7);
  }
  // A second capital inside a label: "HOME #", "LAST DATE".
  EXPECT_EQ(s.Attr(10, 13), 11);
  // "LAST DATE" starts at column 39, so its D is at 44 and takes the light colour again, while the
  // A after it goes back to cyan.
  EXPECT_EQ(s.Attr(44, 10), 11);
  EXPECT_EQ(s.Attr(45, 10), 3);
  // The rest of the list area is blank.
  EXPECT_EQ(s.Text(9, 5, 60), std::string(56, ' '));
  EXPECT_EQ(s.Text(19, 5, 60), std::string(56, ' '));
}

// The level is compared as a number wider than 16 bits. Cut to 16 bits, 70000 would become 4464
// and let a caller with 65535 in, and -5 would become 65531 and shut out a caller with 0.
TEST_F(UserInfoTest, PrivateFieldsByTheCallersLevel) {
  struct Case {
    const char* name;
    const char* privateLevel;
    std::uint16_t security;
    bool sees;
  } cases[] = {
      {"exactly the level", "100", 100, true},
      {"one below", "100", 99, false},
      {"a zero level shows everyone", "0", 0, true},
      {"a negative level shows everyone", "-5", 0, true},
      {"a level beyond 16 bits", "70000", 65535, false},
      {"the highest caller level", "65535", 65535, true},
  };
  UserRecord r;
  r.View().SetName("Ann Lee");
  r.View().SetVoicePhone("555-0100");
  r.View().SetDataPhone("555-0199");
  r.View().SetAddress1("a1");
  r.View().SetAddress2("a2");
  r.View().SetAddress3("a3");
  r.View().SetBirthDate("12-31-70");
  r.View().SetLocation("Town");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("USERS.BBS", std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()));
    WriteConfig(c.privateLevel);
    ShowFirstPage();
    ExitInfo.User().SetSecurity(c.security);
    shown.clear();
    View("ann lee");
    ASSERT_EQ(shown.size(), 1u);
    const Snapshot& s = shown[0];
    struct Field {
      int x, y;
      const char* label;
      const char* value;
    } fields[] = {{5, 13, "HOME #: ", "555-0100"}, {5, 14, "DATA #: ", "555-0199"},
                  {5, 15, "ADDRESS 1: ", "a1"},    {5, 16, "ADDRESS 2: ", "a2"},
                  {5, 17, "ADDRESS 3: ", "a3"},    {39, 12, "BIRTHDATE: ", "12-31-70"}};
    for (const Field& f : fields) {
      SCOPED_TRACE(f.label);
      // The first cell of the value: "HOME #: " is eight characters long, so its value begins at
      // column 13.
      const int at = f.x + static_cast<int>(std::strlen(f.label));
      const std::string value = c.sees ? f.value : "<hidden>";
      EXPECT_EQ(s.Text(f.y, at, at + static_cast<int>(value.size()) - 1), value);
      // The replacement text is drawn in 8 instead of 7, so a hidden field differs in colour as
      // well as in wording.
      EXPECT_EQ(s.Attr(at, f.y), c.sees ? 7 : 8);
    }
    // Public fields show whatever the level.
    EXPECT_EQ(s.Text(12, 17, 20), "Town");
  }
}

TEST_F(UserInfoTest, SexAndFieldsThatMustNotAct) {
  // Only 1 gives MALE; 0 and the out-of-range 2 both give FEMALE. "MALE  " is padded to six
  // characters because the test reads columns 10-15 in each case.
  struct Case {
    std::uint8_t sex;
    const char* shown;
  } cases[] = {{0, "FEMALE"}, {1, "MALE  "}, {2, "FEMALE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sex);
    UserRecord r;
    // The three fields carry what could be taken for commands: backquote sequences, a control byte
    // and the ANSI sequence that clears the screen. They must appear as text, each control byte as
    // a dot.
    r.View().SetName("`f12:x\x0bW");
    r.View().SetHandle("\x1b[2J");
    r.View().SetLocation("``a`S:");
    r.View().SetSex(c.sex);
    WriteFile("USERS.BBS", std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()));
    WriteConfig();
    ShowFirstPage();
    shown.clear();
    View("\x1b[2J");  // the field refuses ESC: the text is "[2J", no match
    EXPECT_TRUE(shown.empty());
    View("`F12:X\x0bw");  // a backquote cannot be typed either
    EXPECT_TRUE(shown.empty());
    // Found by handle text typed the only way a caller can: not at all; so
    // put it in place as the prompt would leave it.
    Search.SearchText = "`f12:x\x0bW";
    // Called directly, because View would type the text through PromptInput, which refuses these
    // characters. The hook is still needed to copy the screen and answer its prompt.
    Watch();
    ShowUserInfo();
    ASSERT_EQ(shown.size(), 1u);
    const Snapshot& s = shown[0];
    EXPECT_EQ(s.Text(18, 10, 15), c.shown);
    EXPECT_EQ(s.Text(8, 4, 23), "\xb4 `F12:X.W`S NFO \xc3\xc4\xc4");
    EXPECT_EQ(s.Text(10, 11, 18), "`f12:x.W");
    // The cell after the backquote keeps the usual colour of a value, so the sequence was printed
    // and did not switch colours.
    EXPECT_EQ(s.Attr(12, 10), 7);
    EXPECT_EQ(s.Text(11, 13, 16), ".[2J");
    EXPECT_EQ(s.Text(12, 17, 22), "``a`S:");
    EXPECT_EQ(s.Text(1, 1, 80), std::string(80, ' '));  // nothing cleared or moved
  }
}

TEST_F(UserInfoTest, NotFoundBlinks) {
  struct Case {
    const char* name;
    std::string tail;
  } cases[] = {{"an empty user file", ""}, {"only a partial record", "Ghost"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tail;
    if (!c.tail.empty()) {
      UserRecord ghost = Record(Plain(c.tail, ""));
      // One byte short of a full record: the name is there in the file, and the lookup must still
      // not find it.
      tail.assign(reinterpret_cast<const char*>(ghost.bytes.data()), kUserRecordSize - 1);
    }
    WriteUsers({}, tail);
    WriteConfig();
    ShowFirstPage();
    blinks.clear();
    View("Ghost");
    EXPECT_TRUE(shown.empty());
    // Columns 2-78 are 77 cells: 32 blanks, the 11 characters of the message from column 34, and
    // 34 blanks.
    EXPECT_EQ(RowText(21, 2, 78), std::string(32, ' ') + "[NOT FOUND]" + std::string(34, ' '));
    // Seven colours in order, ending on 15, the colour in which the message stays on the screen.
    EXPECT_EQ(blinks, (std::vector<std::uint8_t>{8, 7, 15, 8, 15, 8, 15}));
    EXPECT_TRUE(Search.SearchText.empty());
  }
}

TEST_F(UserInfoTest, FromTheBarMenu) {
  WriteUsers(Numbered(5));
  WriteConfig();
  ShowFirstPage();
  keyboard.checks.push_back([&] {
    EXPECT_EQ(RowText(8, 4, 19), "\xb4 USER 3`S NFO \xc3");
    EXPECT_EQ(RowText(10, 5, 16), "NAME: User 3");
    keyboard.Type("s");  // S is no stop here
  });
  keyboard.checks.push_back([&] {
    EXPECT_EQ(RowText(8, 4, 60), kColumnHeading);
    EXPECT_EQ(RowText(20, 44, 61), "-= PaGE [1/1] =-\xc4-");
    // User 3 stands on row 11, as the list begins at row 9.
    EXPECT_EQ(RowText(11, 5, 10), "User 3");
    EXPECT_TRUE(Search.SearchText.empty());
    EXPECT_EQ(CharAt(2, 21), '\xb0');
    keyboard.Keys("<\r");
  });
  // Four steps to the right reach VIEW NFO, one fewer than the search test takes to its entry.
  // These keys bring the door to the first check; the checks supply the rest.
  keyboard.Keys(">>>>\ruser 3\r");
  EXPECT_EQ(Browse(), 0);
  EXPECT_TRUE(keyboard.checks.empty());
}

}  // namespace
}  // namespace door_test
