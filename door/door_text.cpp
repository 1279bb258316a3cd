// Writing the door's texts and the callers' fields.
#include "door/door_text.h"

#include <iostream>

#include "kit/term/remote_sequences.h"

void WriteText(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
}

String FieldText(std::string_view field) {
  // A field is at most 80 characters, so the doubled text always fits.
  String out;
  for (char c : field) {
    auto b = static_cast<std::uint8_t>(c);
    if (c == '`') {
      out += "``";
    } else if (b < 32 || b == 127) {
      out += '.';
    } else {
      out += c;
    }
  }
  return out;
}

void WriteField(std::string_view field) { WriteText(FieldText(field)); }

String Decimal(std::int32_t v) {
  char buf[16];
  int n = 0;
  // Digits of the magnitude, kept unsigned so INT32_MIN does not overflow.
  std::uint32_t m = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  do {
    buf[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  String s;
  if (v < 0) s += '-';
  while (n > 0) s += buf[--n];
  return s;
}

void BlankAt(int x, int y, int n) {
  DoorGotoXY(x, y);
  String spaces;
  for (int i = 0; i < n; ++i) spaces += ' ';
  WriteText(spaces);
}
