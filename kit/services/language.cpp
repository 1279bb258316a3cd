// Language texts: LANGUAGE.RA, the caller's compiled language file and the
// built-in defaults.
#include "kit/services/language.h"

#include <algorithm>
#include <iostream>
#include <iterator>

#include "kit/core/board_images.h"
#include "kit/core/kit_dirs.h"
#include "kit/core/runtime.h"
#include "kit/services/ra_config.h"
#include "util/text.h"

// Picks the caller's language record from Language.Ra, opens the text file it names and serves
// numbered texts from it, falling back on a built-in table. LoadLanguage must run first: it leaves
// the open handle and the text count in Language, and LangText reads from that handle on each
// call, so nothing is cached. Until then, and again after CloseLanguage, LangText gives only the
// built-in texts. Run-time errors leave by exception, so handles still held in local variables are
// closed before one is raised.
LanguageState Language;

namespace {

// Entries must stay in ascending number order, because DefaultLangText finds them by binary
// search.
struct DefaultText {
  std::uint16_t number;
  const char* text;
};

// The built-in defaults, in number order.
constexpr DefaultText kDefaults[] = {
    {1, "Y Yes"},
    {2, "N No"},
    {37, "Sorry, but your access to this system has been suspended by the sysop."},
    {40, "minutes"},
    {64, "Sorry, daily time limit exceeded -- call back tomorrow."},
    {65, "WARNING -- Time remaining:"},
    {66, "* User Inactivity Timeout, Disconnecting *"},
    {67, "You are about to be disconnected for inactivity!"},
    {68, "YN= Continue? [Yes/no/=]"},
    {69, "Sysop breaking in for a chat:"},
    {71, "Sysop chat mode ended"},
    {98, "Choose a user (enter the line number): "},
    {99, "Sorry, there isn't anyone on that line"},
    {100, "doesn't wish to be disturbed."},
    {102, "Message to"},
    {104, "Aborted."},
    {105, "Processing..."},
    {106, "Message sent"},
    {117, "ON "},
    {118, "OFF"},
    {168, "Callers On-Line to"},
    {169, "Name                         Line   BaudRate   Status     Location"},
    {170, "Browsing"},
    {171, "File Xfer"},
    {172, "Messages"},
    {173, "Door"},
    {174, "Sysop Chat"},
    {175, "Quest'naire"},
    {251, "Sunday"},
    {252, "Monday"},
    {253, "Tuesday"},
    {254, "Wednesday"},
    {255, "Thursday"},
    {256, "Friday"},
    {257, "Saturday"},
    {258, "Press (Enter) to continue:"},
    {272, "There is no message text!"},
    {273, "Delete starting at line #"},
    {274, "Delete ending   at line #"},
    {275, "Enter line # to edit"},
    {276, "Maximum length exceeded!"},
    {283, "Begin your message now. Words are wrapped automaticaly."},
    {284, "Maximum of"},
    {285, "lines"},
    {286, "characters per line"},
    {287, "Functions available:"},
    {288, "lines in text"},
    {289, "D Delete"},
    {290, "E Edit line"},
    {291, "R Replace"},
    {292, "I Insert"},
    {293, "H Help"},
    {294, "C Continue"},
    {295, "L List text"},
    {296, "S Save"},
    {297, "Q Quit"},
    {298, "Select:"},
    {299, "Are you sure"},
    {301, "Saving message to disk ..."},
    {302, "Subject :"},
    {303, "Enter the name to use :"},
    {304, "Verifying user ..."},
    {305, "You can't use another user's name!"},
    {306, "You can't use that name, try another"},
    {307, "To      :"},
    {322, "From    :"},
    {332, "Private"},
    {384, "Jan"},
    {385, "Feb"},
    {386, "Mar"},
    {387, "Apr"},
    {388, "May"},
    {389, "Jun"},
    {390, "Jul"},
    {391, "Aug"},
    {392, "Sep"},
    {393, "Oct"},
    {394, "Nov"},
    {395, "Dec"},
    {477, "DD-MM-YY"},
    {478, "MM-DD-YY"},
    {479, "YY-MM-DD"},
    {480, "DD-Mmm-YY"},
    {489, "Nobody"},
    {651, "Unknown"},
    {652, "Male"},
    {653, "Female"},
};

}  // namespace

namespace {

constexpr std::uint8_t kShareRead = host::open_mode::kRead | host::open_mode::kDenyWrite;

// Reads exactly n bytes at pos; false on any failure or short read.
bool ReadAt(host::FileHandle f, std::int64_t pos, void* buf, std::size_t n) {
  host::Files& files = host::CurrentFiles();
  // A short read counts as a failure like any other. The caller decides what that means: loading
  // raises a run-time error, while ReadText just reports that it has no text.
  if (pos < 0 || files.Seek(f, pos) != host::kOk) return false;
  std::size_t got = 0;
  return files.Read(f, buf, n, got) == host::kOk && got == n;
}

// A word of the offset table: base 255, the stored word minus its high byte.
std::int64_t DecodeStart(const std::uint8_t* w) {
  // Low byte plus 255 times the high byte: the bytes 10 and 2 make 522, less 2 is 520.
  return static_cast<std::int64_t>(w[0] | w[1] << 8) - w[1];
}

// True when the named file opens for reading (it is closed again).
bool FileOpens(std::string_view name) {
  if (name.empty()) return false;
  host::FileHandle f;
  if (host::CurrentFiles().Open(name, kShareRead, f) != host::kOk) return false;
  host::CurrentFiles().Close(f);
  return true;
}

// The flush puts the line out before the pause that may follow it.
void WriteLine(std::string_view text) { std::cout << text << "\r\n" << std::flush; }

}  // namespace

void ResetLanguage() {
  // The handle is closed first, since the assignment below overwrites the only copy of it.
  if (Language.File != host::kNoFile) host::CurrentFiles().Close(Language.File);
  Language = LanguageState{};
}

// Makes record n (from 1) the current language and tells whether its text file opens. The record
// is stored even when that file does not open; when Language.Ra is absent or has no such record,
// the current language stays as it was.
bool FindLanguage(std::uint8_t n) {
  host::Files& files = host::CurrentFiles();
  host::FileHandle f;
  if (files.Open(KitDirs.StartDir + "Language.Ra", kShareRead, f) != host::kOk &&
      files.Open(RaConfig.BbsDir + "Language.Ra", kShareRead, f) != host::kOk)
    return false;
  std::int64_t size = 0;
  int err = files.Size(f, size);
  if (err != host::kOk) {
    files.Close(f);
    RunError(err);
  }
  // Only whole records count: n = 3 needs three of them and is read at twice the record size. Zero
  // is refused here, so n - 1 below cannot go negative.
  if (n == 0 || size / static_cast<std::int64_t>(LanguageRecord::kSize) < n) {
    files.Close(f);
    return false;
  }
  LanguageRecord rec;
  bool ok = ReadAt(f, static_cast<std::int64_t>(LanguageRecord::kSize) * (n - 1), rec.bytes.data(),
                   rec.bytes.size());
  files.Close(f);
  if (!ok) RunError(host::kDiskReadError);
  Language.CurrentLanguage = rec;
  return FileOpens(rec.FileName().view());
}

// Tries the caller's language, then language 1, then DefaultRalName, and returns false only when
// none of the three opens. Call CloseLanguage before loading again, because the handle in
// Language.File is replaced without being closed.
bool LoadLanguage() {
  auto user = ExitInfo.User();
  if (user.LanguageNumber() == 0) user.SetLanguageNumber(1);
  if (!FindLanguage(user.LanguageNumber())) {
    WriteLine("Unable to use requested .RAL file. Trying language 1.");
    host::CurrentClock().SleepMs(1000);
    if (!FindLanguage(1)) {
      WriteLine(String("Unable to use language 1. Trying ") + Language.DefaultRalName);
      // Number 0 marks the fallback file, which has no record in Language.Ra; the next load turns
      // it back into 1.
      user.SetLanguageNumber(0);
      Language.CurrentLanguage.SetName("Default");
      Language.CurrentLanguage.SetFileName(Trim(Language.DefaultRalName).view());
      if (!FileOpens(Language.CurrentLanguage.FileName().view())) {
        WriteLine(kNoLanguageWarning);
        host::CurrentClock().SleepMs(1000);
        return false;
      }
    }
  }

  PString<60> name = Language.CurrentLanguage.FileName();
  if (name.empty()) return true;
  host::Files& files = host::CurrentFiles();
  host::FileHandle f;
  CheckIo(files.Open(name.view(), kShareRead, f));
  std::uint8_t w[2];
  if (!ReadAt(f, 0, w, 2)) {
    files.Close(f);
    RunError(host::kDiskReadError);
  }
  // Stored only after the count has been read, so a failed load leaves no closed handle behind in
  // Language.
  Language.File = f;
  // The count is a plain little-endian word, unlike the starts that follow it: the bytes 44 and 1
  // mean 300 texts.
  Language.TextCount = static_cast<std::uint16_t>(w[0] | w[1] << 8);
  return true;
}

void CloseLanguage() {
  // A file that holds no texts is closed as well: it was opened all the same.
  if (Language.File != host::kNoFile) host::CurrentFiles().Close(Language.File);
  Language.File = host::kNoFile;
  Language.TextCount = 0;
}

String DefaultLangText(std::uint16_t n) {
  // The search stops at the first number not below n, which may be a different text: 3 lands on
  // 37, so the number is compared before use.
  auto it = std::lower_bound(std::begin(kDefaults), std::end(kDefaults), n,
                             [](const DefaultText& d, std::uint16_t v) { return d.number < v; });
  if (it != std::end(kDefaults) && it->number == n) return String(it->text);
  return String();
}

namespace {

// Text n from the open file into out; false when the file cannot give it.
bool ReadText(std::uint16_t n, String& out) {
  host::FileHandle f = Language.File;
  std::uint8_t w[4];
  // Word 0 of the table is the count, so the start of text n lies at byte 2n and the start of text
  // n + 1 right behind it.
  bool last = n == Language.TextCount;
  // The last text has no successor in the table: only its own start is read.
  if (!ReadAt(f, 2 * static_cast<std::int64_t>(n), w, last ? 2 : 4)) return false;
  std::int64_t start = DecodeStart(w);
  std::int64_t end = 0;
  if (last) {
    // The last text runs to the end of the file.
    if (host::CurrentFiles().Size(f, end) != host::kOk) return false;
  } else {
    end = DecodeStart(w + 2);
  }
  // The colour byte in front of the text is not counted. The cast keeps the length within 255, so
  // the colour byte and text together always fit buf.
  std::size_t length = static_cast<std::uint8_t>(end - start - 1);

  std::uint8_t buf[256];
  if (!ReadAt(f, start, buf, length + 1)) return false;
  std::uint8_t colour = buf[0];
  std::string_view text(reinterpret_cast<const char*>(buf + 1), length);
  // Looked for before the trimming below, which removes a marker standing at the end.
  bool colourAfterFirstWord = text.find('\xff') != std::string_view::npos;
  while (!text.empty() && (text.back() == '\0' || text.back() == '\xff')) text.remove_suffix(1);

  out.assign(text);
  if (colour != 0) {
    String code = String("`A") + NumToStr(colour) + ":";
    std::size_t space = out.find(' ');
    // With colour 14 and the marker, "Time left" becomes "Time `A14:left"; without the marker, or
    // without a space, the code goes in front.
    std::size_t at = colourAfterFirstWord && space != std::string_view::npos ? space + 1 : 0;
    out.insert(at, code.view());
  }
  return true;
}

}  // namespace

String LangText(std::uint16_t n) {
  String result;
  if (n >= 1 && n <= Language.TextCount && Language.File != host::kNoFile) {
    // A failed read gives an empty string, not the default. The default steps in for a number
    // outside the file or for a text that comes back empty; a text holding just a colour code is
    // not empty.
    if (!ReadText(n, result)) return String();
  }
  if (result.empty()) result = DefaultLangText(n);
  return result;
}

String CurrentLanguageName() {
  PString<20> name = Language.CurrentLanguage.Name();
  return name.empty() ? String("Default") : String(name);
}
