// The telnet state machine of the serial driver's connections.
#include "platform/telnet.h"

namespace host {
namespace {

using namespace telnet;

// Says yes to a peer's DO; WeAccept does the same for its WILL. ECHO is left out there, so a
// peer's WILL ECHO is answered DONT ECHO.
bool WeOffer(std::uint8_t opt) { return opt == kBinary || opt == kEcho || opt == kSga; }
bool WeAccept(std::uint8_t opt) { return opt == kBinary || opt == kSga; }

void Reply(std::vector<std::uint8_t>& reply, std::uint8_t verb, std::uint8_t opt) {
  reply.insert(reply.end(), {kIac, verb, opt});
}

}  // namespace

// The states set here must match the requests sent. With us_[kEcho] at kWantYes, the peer's DO
// ECHO counts as the answer and gets no reply; left at kNo, it would draw a second WILL ECHO.
void TelnetState::Start(std::vector<std::uint8_t>& reply) {
  reply.insert(reply.end(), {
      kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kWill, kBinary,
      kIac, kDo, kBinary, kIac, kDo, kSga,
  });
  us_[kEcho] = us_[kSga] = us_[kBinary] = Opt::kWantYes;
  him_[kBinary] = him_[kSga] = Opt::kWantYes;
}

// DO and DONT speak of our side, WILL and WONT of the peer's, which picks the table and the verb
// of the answer.
void TelnetState::Option(std::uint8_t verb, std::uint8_t opt, std::vector<std::uint8_t>& reply) {
  bool ourSide = verb == kDo || verb == kDont;
  Opt& st = ourSide ? us_[opt] : him_[opt];
  bool asksYes = verb == kDo || verb == kWill;
  if (asksYes) {
    bool ok = ourSide ? WeOffer(opt) : WeAccept(opt);
    if (st == Opt::kYes) return;
    if (st == Opt::kWantYes) {
      st = Opt::kYes;  // the answer to our request
      return;
    }
    if (ok) {
      st = Opt::kYes;
      Reply(reply, ourSide ? kWill : kDo, opt);
    } else {
      // The state stays kNo, so a repeated request is refused again: every WILL 24 gets a DONT 24.
      Reply(reply, ourSide ? kWont : kDont, opt);
    }
  } else {
    if (st == Opt::kNo) return;
    bool wasYes = st == Opt::kYes;
    st = Opt::kNo;  // a refusal of our request needs no answer
    if (wasYes) Reply(reply, ourSide ? kWont : kDont, opt);
  }
}

bool TelnetState::Feed(std::uint8_t b, std::uint8_t& data, std::vector<std::uint8_t>& reply) {
  switch (rx_) {
    case Rx::kData:
      if (b != kIac) {
        data = b;
        return true;
      }
      rx_ = Rx::kIac;
      return false;
    case Rx::kIac:
      if (b == kIac) {
        rx_ = Rx::kData;
        data = kIac;  // IAC IAC is a data byte 255
        return true;
      }
      // Matches just 251 to 254, because 255 was taken above.
      if (b >= kWill) {  // WILL, WONT, DO, DONT
        verb_ = b;
        rx_ = Rx::kOption;
      } else if (b == kSb) {
        rx_ = Rx::kSub;
      } else {
        rx_ = Rx::kData;  // NOP, GA, AYT, a stray SE...: dropped
      }
      return false;
    case Rx::kOption:
      Option(verb_, b, reply);
      rx_ = Rx::kData;
      return false;
    case Rx::kSub:
      if (b == kIac) rx_ = Rx::kSubIac;
      return false;
    case Rx::kSubIac:
      // Anything but SE resumes the skipping, so a doubled 255 inside a sub-negotiation does not
      // end it.
      rx_ = b == kSe ? Rx::kData : Rx::kSub;
      return false;
  }
  return false;
}

// out needs room for two bytes: 255 gives 255 255 and returns 2, 65 gives 65 and returns 1.
std::size_t TelnetState::Escape(std::uint8_t b, std::uint8_t* out) {
  out[0] = b;
  if (b != kIac) return 1;
  out[1] = kIac;
  return 2;
}

}  // namespace host
