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

// The length of the UTF-8 sequence lead byte b begins; 0 when it begins none
// (ASCII, a continuation byte, 0xC0, 0xC1 and 0xF5-0xFF).
std::size_t SequenceLength(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether b may stand at place i (1 the byte after the lead) of the sequence
// lead begins: a continuation byte, and for the second byte the narrower
// ranges that keep out overlong forms, surrogates and what lies above
// U+10FFFF, so that only well-formed UTF-8 is taken as such.
bool Continues(std::uint8_t lead, std::size_t i, std::uint8_t b) {
  if ((b & 0xC0) != 0x80) return false;
  if (i != 1) return true;
  switch (lead) {
    case 0xE0: return b >= 0xA0;
    case 0xED: return b <= 0x9F;
    case 0xF0: return b >= 0x90;
    case 0xF4: return b <= 0x8F;
    default: return true;
  }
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

std::size_t WireUtf8Decoder::Flush(std::uint8_t* out) {
  if (need_ == 0) return 0;
  need_ = 0;
  out[0] = '?';
  return 1;
}

std::size_t Cp437WireDecoder::Feed(std::uint8_t b, std::uint8_t* out) {
  std::size_t n = 0;
  if (held_ > 0) {
    if (Continues(bytes_[0], held_, b)) {
      if (held_ + 1 < length_) {
        bytes_[held_++] = b;
        return 0;
      }
      char32_t cp = bytes_[0] & (0x7Fu >> length_);  // the lead byte's bits
      for (std::size_t i = 1; i < held_; ++i) cp = (cp << 6) | (bytes_[i] & 0x3F);
      cp = (cp << 6) | (b & 0x3F);
      held_ = 0;
      out[0] = WireToCp437(cp);
      return 1;
    }
    n = Flush(out);  // no UTF-8 after all: the bytes as they came
  }
  length_ = SequenceLength(b);
  if (length_ > 0) {
    bytes_[0] = b;
    held_ = 1;
    return n;
  }
  out[n++] = b;
  return n;
}

std::size_t Cp437WireDecoder::Flush(std::uint8_t* out) {
  const std::size_t n = held_;
  for (std::size_t i = 0; i < n; ++i) out[i] = bytes_[i];
  held_ = 0;
  return n;
}

}  // namespace host
