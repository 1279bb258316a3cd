// CP437 <-> UTF-8 on the serial driver's wire.
#include "platform/wire_utf8.h"

#include "util/cp437.h"

namespace host {
namespace {

// The CP437 byte for a character from the wire; '?' when CP437 has none. The
// PC glyphs of the control bytes (a smiley for 0x01) never become controls.
std::uint8_t WireToCp437(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  std::uint8_t b = UnicodeToCp437(c);
  return (b < 0x20 || b == 0x7F) ? '?' : b;
}

}  // namespace

std::size_t EncodeWireUtf8(std::uint8_t b, std::uint8_t* out) {
  if (b < 0x80) {
    out[0] = b;
    return 1;
  }
  char32_t c = Cp437ToUnicode(b);
  if (c < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
  out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  return 3;
}

std::size_t WireUtf8Decoder::Feed(std::uint8_t b, std::uint8_t* out) {
  std::size_t n = 0;
  if (need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      cp_ = (cp_ << 6) | (b & 0x3F);
      if (--need_ == 0) {
        bool valid = cp_ >= least_ && cp_ <= 0x10FFFF && (cp_ < 0xD800 || cp_ > 0xDFFF);
        out[n++] = valid ? WireToCp437(cp_) : '?';
      }
      return n;
    }
    need_ = 0;
    out[n++] = '?';  // a sequence cut short; the byte starts afresh
  }
  if (b < 0x80) {
    out[n++] = b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    cp_ = b & 0x1F;
    need_ = 1;
    least_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    cp_ = b & 0x0F;
    need_ = 2;
    least_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    cp_ = b & 0x07;
    need_ = 3;
    least_ = 0x10000;
  } else {
    out[n++] = '?';  // a stray continuation byte or no lead byte at all
  }
  return n;
}

}  // namespace host
