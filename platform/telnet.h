// Telnet on a connection: option negotiation, commands taken out of the data, 255 doubled.
//
// We offer to echo and to go without go-ahead, and ask for an 8-bit path both
// ways: what a caller's telnet client needs for character-at-a-time input.
// On our side we agree to BINARY, ECHO and SGA, on the peer's side to BINARY
// and SGA; every other option is refused. Each side of an option is kept as
// in the "Q method": a request we sent is remembered, so that the answer to
// it is not answered again, and a request is answered only when it asks for
// a change, so two sides never bounce commands back and forth.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

namespace telnet {
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;  // sub-negotiation begins
constexpr std::uint8_t kSe = 240;  // sub-negotiation ends
constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kSga = 3;   // suppress go-ahead
}  // namespace telnet

// The telnet state of one connection, fed what arrives one byte at a time.
class TelnetState {
 public:
  // Appends to reply the requests that open the negotiation; the options they
  // ask for count as asked from then on.
  void Start(std::vector<std::uint8_t>& reply);

  // Takes one byte from the wire. True when it gives a data byte, put in
  // data: a plain byte, or 255 for IAC IAC. Commands give none: an option
  // command is answered, when it needs an answer, by appending to reply;
  // sub-negotiations and every other command (NOP, GA, AYT, a stray SE...)
  // are dropped.
  bool Feed(std::uint8_t b, std::uint8_t& data, std::vector<std::uint8_t>& reply);

  // Writes the wire bytes for one data byte sent to out and returns how many:
  // 255 doubled, every other byte as itself.
  static std::size_t Escape(std::uint8_t b, std::uint8_t* out);

 private:
  enum class Rx : std::uint8_t {
    kData,    // plain data
    kIac,     // after IAC
    kOption,  // after IAC WILL/WONT/DO/DONT, the option byte comes next
    kSub,     // inside IAC SB ... IAC SE
    kSubIac,  // after IAC inside a sub-negotiation
  };
  enum class Opt : std::uint8_t { kNo, kWantYes, kYes };

  void Option(std::uint8_t verb, std::uint8_t opt, std::vector<std::uint8_t>& reply);

  Rx rx_ = Rx::kData;
  std::uint8_t verb_ = 0;        // WILL/WONT/DO/DONT awaiting its option
  std::array<Opt, 256> us_{};    // options on our side (we WILL)
  std::array<Opt, 256> him_{};   // options on the peer's side (we DO)
};

}  // namespace host
