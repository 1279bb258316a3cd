// The telnet state machine on its own: bytes in, data and answers out.
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::TelnetState;

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string Str(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Feeds wire into t; returns the data and appends the answers to reply.
std::string Feed(TelnetState& t, const std::string& wire, std::vector<std::uint8_t>& reply) {
  std::string data;
  for (char c : wire) {
    std::uint8_t d = 0;
    if (t.Feed(static_cast<std::uint8_t>(c), d, reply)) data.push_back(static_cast<char>(d));
  }
  return data;
}

TEST(TelnetTest, CommandsLeaveTheDataAndOptionsAreAnswered) {
  struct Case {
    const char* name;
    bool started;  // our opening requests went out first
    std::string wire;
    std::string data;
    std::string reply;
  };
  const Case cases[] = {
      // A peer that asks first: what we offer and accept is agreed to.
      {"DO BINARY agreed", false, B({255, 253, 0}), "", B({255, 251, 0})},
      {"DO ECHO agreed", false, B({255, 253, 1}), "", B({255, 251, 1})},
      {"DO SGA agreed", false, B({255, 253, 3}), "", B({255, 251, 3})},
      {"WILL BINARY agreed", false, B({255, 251, 0}), "", B({255, 253, 0})},
      {"WILL SGA agreed", false, B({255, 251, 3}), "", B({255, 253, 3})},
      {"WILL ECHO refused", false, B({255, 251, 1}), "", B({255, 254, 1})},
      {"asked twice, answered once", false, B({255, 253, 0, 255, 253, 0}), "", B({255, 251, 0})},
      {"DONT for an option never on", false, B({255, 254, 1}), "", ""},
      {"the option byte may be 255", false, B({255, 253, 255}), "", B({255, 252, 255})},
      // After our requests: the answers to them are not answered.
      {"DONT ECHO refuses our WILL", true, B({255, 254, 1}), "", ""},
      {"WONT BINARY refuses our DO", true, B({255, 252, 0}), "", ""},
      {"refused, then asked for afresh", true, B({255, 254, 1, 255, 253, 1}), "", B({255, 251, 1})},
      {"agreed, then turned off", true, B({255, 253, 3, 255, 254, 3}), "", B({255, 252, 3})},
      // Commands among the data.
      {"IAC IAC is a data byte 255", false, B({'a', 255, 255, 'b'}), B({'a', 255, 'b'}), ""},
      {"NOP, GA, AYT and a stray SE are dropped", false,
       B({'a', 255, 241, 'b', 255, 249, 255, 246, 255, 240, 'c'}), "abc", ""},
      {"a sub-negotiation is dropped, IAC IAC and all", false,
       B({'a', 255, 250, 24, 0, 'x', 255, 255, 'y', 255, 240, 'b'}), "ab", ""},
      {"an option command between data bytes", false, B({'a', 255, 253, 31, 'b'}), "ab",
       B({255, 252, 31})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetState t;
    std::vector<std::uint8_t> reply;
    if (c.started) {
      t.Start(reply);
      reply.clear();
    }
    EXPECT_EQ(Feed(t, c.wire, reply), c.data);
    EXPECT_EQ(Str(reply), c.reply);
  }
}

TEST(TelnetTest, TwoEndsNegotiatingWithEachOtherSettle) {
  TelnetState a, b;
  std::vector<std::uint8_t> toB, toA;
  a.Start(toB);
  b.Start(toA);
  int rounds = 0;
  while ((!toA.empty() || !toB.empty()) && rounds < 10) {
    std::vector<std::uint8_t> nextToA, nextToB;
    EXPECT_EQ(Feed(b, Str(toB), nextToA), "");
    EXPECT_EQ(Feed(a, Str(toA), nextToB), "");
    toA = nextToA;
    toB = nextToB;
    ++rounds;
  }
  EXPECT_LE(rounds, 2) << "commands bounce back and forth";
  // Settled: data passes, and a repeat of a request both agreed to is not answered.
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(Feed(a, B({'x', 255, 253, 3, 255, 251, 0}), reply), "x");
  EXPECT_EQ(Str(reply), "");
}

TEST(TelnetTest, OnlyByte255IsDoubledOnTheWayOut) {
  for (int b = 0; b < 256; ++b) {
    std::uint8_t out[2] = {0, 0};
    std::size_t n = TelnetState::Escape(static_cast<std::uint8_t>(b), out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n),
              b == 255 ? B({255, 255}) : B({b}))
        << b;
  }
}

}  // namespace
