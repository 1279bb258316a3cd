// Writers of compiled language files and LANGUAGE.RA records.
#include "tools/lib/language_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "util/small_records.h"

namespace fixture {

// Turns text descriptions into the bytes of a compiled language file, builds language records and
// writes bytes to disk. ParseLanguageText makes one numbered text, and CompileLanguage lays the
// texts out by number behind a table of starts packed by EncodeTextStart. A start is split into
// quotient and remainder by 255: 600 gives 2 and 90, stored as 0x025A, and 65279 is the largest
// that fits.
std::uint16_t EncodeTextStart(std::uint32_t start) {
  std::uint32_t high = start / 255, low = start % 255;
  if (high > 255) throw std::invalid_argument("language file too large for base-255 offsets");
  return static_cast<std::uint16_t>(high << 8 | low);
}

std::string CompileLanguage(const std::vector<LanguageText>& texts, std::uint16_t count) {
  std::uint16_t n = count;
  for (const auto& t : texts) {
    // Word 0 of the table holds the count, so a text 0 would have no slot.
    if (t.number == 0) throw std::invalid_argument("text numbers start at 1");
    n = std::max(n, t.number);
  }
  std::vector<const LanguageText*> byNumber(n + 1u, nullptr);
  // A number given twice keeps its last text; numbers not given stay null.
  for (const auto& t : texts) byNumber[t.number] = &t;

  std::string table(2 + 2 * static_cast<std::size_t>(n), '\0');
  auto putWord = [&](std::size_t at, std::uint16_t w) {
    table[at] = static_cast<char>(w & 0xFF);
    table[at + 1] = static_cast<char>(w >> 8);
  };
  putWord(0, n);
  std::string body;
  for (std::uint16_t i = 1; i <= n; ++i) {
    // The start is taken before the colour byte is added, so it points at that byte. It counts
    // from the start of the file: with two texts the table is 6 bytes and text 1 starts at 6.
    putWord(2 * i, EncodeTextStart(static_cast<std::uint32_t>(table.size() + body.size())));
    const LanguageText* t = byNumber[i];
    body += static_cast<char>(t ? t->colour : 0);
    if (t) body += t->text;
  }
  return table + body;
}

std::string LanguageRecordBytes(std::string_view name, std::string_view fileName,
                                std::string_view textDir) {
  LanguageRecord rec;
  rec.SetName(name);
  rec.SetFileName(fileName);
  rec.SetTextDir(textDir);
  return std::string(reinterpret_cast<const char*>(rec.bytes.data()), rec.bytes.size());
}

bool WriteHostFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

LanguageText ParseLanguageText(std::uint16_t number, std::string_view value) {
  LanguageText t{number, 0, {}};
  std::size_t colon = value.find(':');
  // Only digits before the first colon make a colour, so "Note: hi" stays whole. A text that
  // itself begins that way needs a colour in front: "0:10:30" gives "10:30".
  if (colon != std::string_view::npos && colon > 0 &&
      std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    t.colour = static_cast<std::uint8_t>(std::stoi(std::string(value.substr(0, colon))));
    value.remove_prefix(colon + 1);
  }
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // An escape takes exactly two digits, and an incomplete one is copied as it stands.
    if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x' && hex(value[i + 2]) &&
        hex(value[i + 3])) {
      t.text += static_cast<char>(std::stoi(std::string(value.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      t.text += value[i];
    }
  }
  return t;
}

}  // namespace fixture
