// Fixed-capacity byte strings: the one string type of the system.
//
// Every string with a stated capacity is a PString<Cap>: at most Cap bytes of
// CP437 text (never UTF-8 inside the system). An assignment of a longer value
// cuts it to the capacity, as a Pascal string of that size would. A position
// past the end reads as absent (byte 0), never as a stale byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

template <std::size_t Cap>
class PString {
  static_assert(Cap >= 1 && Cap <= 255, "capacities are 1 to 255 bytes");

 public:
  static constexpr std::size_t kCapacity = Cap;

  constexpr PString() = default;
  PString(std::string_view s) { assign(s); }  // NOLINT: implicit by design
  PString(const char* s) { assign(s ? std::string_view(s) : std::string_view()); }  // NOLINT
  template <std::size_t C2>
  PString(const PString<C2>& o) { assign(o.view()); }  // NOLINT: cuts like a Pascal assignment

  PString& operator=(std::string_view s) { assign(s); return *this; }
  PString& operator=(const char* s) { assign(s ? std::string_view(s) : std::string_view()); return *this; }
  template <std::size_t C2>
  PString& operator=(const PString<C2>& o) { assign(o.view()); return *this; }

  void assign(std::string_view s) {
    len_ = static_cast<std::uint8_t>(std::min(s.size(), Cap));
    if (len_ > 0) std::memmove(data_.data(), s.data(), len_);
  }

  std::size_t size() const { return len_; }
  std::size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  static constexpr std::size_t capacity() { return Cap; }

  const char* data() const { return data_.data(); }
  // The bound restates the invariant len_ <= Cap for the optimiser's sake.
  std::string_view view() const { return {data_.data(), std::min<std::size_t>(len_, Cap)}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  // 0-based access; a position past the end reads as 0.
  char operator[](std::size_t i) const { return i < len_ ? data_[i] : '\0'; }
  std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>((*this)[i]); }
  // Writable access inside the string only; a position past the end is ignored.
  void set(std::size_t i, char c) { if (i < len_) data_[i] = c; }

  char front() const { return (*this)[0]; }
  char back() const { return len_ ? data_[len_ - 1] : '\0'; }

  void clear() { len_ = 0; }
  void push_back(char c) { if (len_ < Cap) data_[len_++] = c; }
  void pop_back() { if (len_) --len_; }
  PString& operator+=(std::string_view s) { append(s); return *this; }
  PString& operator+=(char c) { push_back(c); return *this; }
  void append(std::string_view s) {
    std::size_t n = std::min(s.size(), Cap - len_);
    if (n) std::memmove(data_.data() + len_, s.data(), n);
    len_ = static_cast<std::uint8_t>(len_ + n);
  }
  // Cuts the string to at most n bytes.
  void truncate(std::size_t n) { if (n < len_) len_ = static_cast<std::uint8_t>(n); }
  // Removes up to n bytes from position pos.
  void erase(std::size_t pos, std::size_t n = 1) {
    if (pos >= len_) return;
    n = std::min(n, len_ - pos);
    std::memmove(data_.data() + pos, data_.data() + pos + n, len_ - pos - n);
    len_ = static_cast<std::uint8_t>(len_ - n);
  }
  // Inserts s at pos (clamped to the end); what no longer fits is cut.
  void insert(std::size_t pos, std::string_view s) {
    pos = std::min<std::size_t>(pos, len_);
    std::string tmp(view().substr(0, pos));
    tmp.append(s);
    tmp.append(view().substr(pos));
    assign(tmp);
  }
  std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
  std::size_t find(std::string_view s, std::size_t from = 0) const { return view().find(s, from); }
  std::string_view substr(std::size_t pos, std::size_t n = std::string_view::npos) const {
    return pos < len_ ? view().substr(pos, n) : std::string_view();
  }

  friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }
  template <std::size_t C2>
  friend bool operator==(const PString& a, const PString<C2>& b) { return a.view() == b.view(); }

 private:
  std::uint8_t len_ = 0;
  std::array<char, Cap> data_{};
};

using String = PString<255>;  // the default string: at most 255 characters

template <std::size_t A>
String operator+(const PString<A>& a, std::string_view b) { String r(a); r += b; return r; }
template <std::size_t A>
String operator+(const PString<A>& a, char b) { String r(a); r += b; return r; }
template <std::size_t A>
String operator+(std::string_view a, const PString<A>& b) { String r(a); r += b.view(); return r; }
template <std::size_t A, std::size_t B>
String operator+(const PString<A>& a, const PString<B>& b) { String r(a); r += b.view(); return r; }

template <std::size_t C>
std::ostream& operator<<(std::ostream& os, const PString<C>& s) {
  return os.write(s.data(), static_cast<std::streamsize>(s.size()));
}
