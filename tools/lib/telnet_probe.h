// What a telnet client tells of itself before the door starts: its terminal
// type (TTYPE, RFC 1091) and its window size (NAWS, RFC 1073). tryout asks,
// reads the answers for a short while, and decides from them whether the
// caller's wire carries UTF-8 and how long the caller's screen is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The answers of one client, read from what it sends.
class TelnetProbe {
 public:
  // The requests that start the probe: DO TTYPE, DO NAWS.
  static std::string Requests();

  // Takes what the client sent; reply gets what to send back (the request
  // for the terminal type once the client agrees to tell it, refusals of
  // options the client offers that neither tryout nor the door uses). Data
  // bytes, typed before the door is there, are dropped.
  void Feed(std::string_view bytes, std::string& reply);

  // Every question is answered (a refusal is an answer).
  bool Done() const;

  const std::string& TerminalType() const { return terminalType_; }  // empty when not told
  int Rows() const { return rows_; }                                  // 0 when not told
  int Cols() const { return cols_; }

 private:
  enum class Rx : std::uint8_t { kData, kIac, kOption, kSub, kSubIac };
  enum class Ask : std::uint8_t { kAsked, kAgreed, kAnswered };

  void Option(std::uint8_t verb, std::uint8_t opt, std::string& reply);
  void SubNegotiation();

  Rx rx_ = Rx::kData;
  std::uint8_t verb_ = 0;
  std::string sub_;  // the bytes of a sub-negotiation, IAC IAC as one 255
  Ask ttype_ = Ask::kAsked, naws_ = Ask::kAsked;
  std::string terminalType_;
  int rows_ = 0, cols_ = 0;
};

// Whether a terminal type names a terminal of a Unix system (xterm and its
// kin, the Linux console, screen, tmux...), whose telnet client shows what
// it gets in the terminal's own character set, UTF-8 today; a BBS client
// ("ANSI", "syncterm" and the like) or an unknown type draws CP437.
bool TerminalTypeWantsUtf8(std::string_view terminalType);
