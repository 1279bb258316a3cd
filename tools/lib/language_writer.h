// Writers of a board's language files for make_board and the tests: compiled
// language files from a plain list of numbered texts, and LANGUAGE.RA records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

struct LanguageText {
  std::uint16_t number;  // 1 and up
  std::uint8_t colour;   // text attribute; 0 for none
  std::string text;      // the text's bytes as stored (trailing 0 or 255 bytes included)
};

// The bytes of a compiled language file: a word N, N words giving each
// text's start in base 255, then per text its colour byte and characters.
// N is the highest number given (or count when larger); numbers not given are
// empty texts with colour 0. Throws std::invalid_argument when a start does
// not fit the base-255 word or a number is 0.
std::string CompileLanguage(const std::vector<LanguageText>& texts, std::uint16_t count = 0);

// The base-255 word stored for a text that starts at byte start.
std::uint16_t EncodeTextStart(std::uint32_t start);

// One 466-byte LANGUAGE.RA record.
std::string LanguageRecordBytes(std::string_view name, std::string_view fileName,
                                std::string_view textDir = {});

// Writes bytes to a host file, replacing it; false on failure.
bool WriteHostFile(const std::string& path, std::string_view bytes);

// Parses "attr:text" as a text description (the colour in decimal); a value
// without a colon has colour 0. "\xNN" in the text stands for byte NN.
LanguageText ParseLanguageText(std::uint16_t number, std::string_view value);

}  // namespace fixture
