// Key input: the caller's decoding table and its timing, queue order and the
// pair rule, the inactivity warning and disconnect, delays in ticks, the
// pre-wait hooks and the bounded wait for output.
#include "kit/session/key_input.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <utility>

#include "tests/kit/session/session_fixture.h"
#include "tests/kit/session/timed_link.h"
#include "tests/support/key_sequence_cases.h"
#include "tests/support/program_end.h"
#include "util/ticks.h"

namespace {

using namespace std::string_literals;
using session_test::MsClock;
using session_test::TimedLink;
using key_cases::X;

class KeyInputTest : public session_test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Remote();
    ExitInfo.SetTimeLimit(100);
  }
  // All keys the caller's bytes decode to.
  std::string Decode(std::string_view bytes) {
    link.Type(bytes);
    while (!link.incoming.empty()) DoorKeyPressed();
    std::string r(KeyInput.RemoteKeyQueue.view());
    KeyInput.RemoteKeyQueue.clear();
    return r;
  }
  // Polls until the program ends; the ticks it took.
  std::uint32_t TicksUntilHalt(std::uint32_t limit) {
    std::uint32_t start = clock.ticks;
    const std::optional<int> halt = program_end::HaltCode([&] {
      while (clock.ticks - start < limit) {
        DoorKeyPressed();
        clock.Advance(1);
      }
    });
    if (!halt) {
      ADD_FAILURE() << "no halt";
      return 0;
    }
    EXPECT_EQ(*halt, 0);
    return clock.ticks - start;
  }
};

TEST_F(KeyInputTest, CallerBytesDecodeByTheTable) {
  struct Case { const char* name; std::string in, out; } cases[] = {
      {"up", "\x1b[A"s, "\0\x48"s},          {"down", "\x1b[B"s, "\0\x50"s},
      {"right", "\x1b[C"s, "\0\x4d"s},       {"left", "\x1b[D"s, "\0\x4b"s},
      {"home H", "\x1b[H"s, "\0\x47"s},      {"end K", "\x1b[K"s, "\0\x4f"s},
      {"end F", "\x1b[F"s, "\0\x4f"s},       {"pgup V", "\x1b[V"s, "\0\x49"s},
      {"pgdn U", "\x1b[U"s, "\0\x51"s},      {"ins @", "\x1b[@"s, "\0\x52"s},
      {"shift-tab Z", "\x1b[Z"s, "\0\x0f"s}, {"home 1~", "\x1b[1~"s, "\0\x47"s},
      {"ins 2~", "\x1b[2~"s, "\0\x52"s},     {"del 3~", "\x1b[3~"s, "\0\x53"s},
      {"end 4~", "\x1b[4~"s, "\0\x4f"s},     {"pgup 5~", "\x1b[5~"s, "\0\x49"s},
      {"pgdn 6~", "\x1b[6~"s, "\0\x51"s},    {"home 7~", "\x1b[7~"s, "\0\x47"s},
      {"end 8~", "\x1b[8~"s, "\0\x4f"s},     {"f1 11~", "\x1b[11~"s, "\0\x3b"s},
      {"f5 15~", "\x1b[15~"s, "\0\x3f"s},    {"f6 17~", "\x1b[17~"s, "\0\x40"s},
      {"f10 21~", "\x1b[21~"s, "\0\x44"s},   {"f1 O P", "\x1bOP"s, "\0\x3b"s},
      {"f4 O S", "\x1bOS"s, "\0\x3e"s},      {"up O A", "\x1bOA"s, "\0\x48"s},
      {"home O H", "\x1bOH"s, "\0\x47"s},    {"end O F", "\x1bOF"s, "\0\x4f"s},
      {"ctrl-right", "\x1b[1;5C"s, "\0\x74"s}, {"ctrl-left", "\x1b[1;5D"s, "\0\x73"s},
      {"shift-up is up", "\x1b[1;2A"s, "\0\x48"s}, {"ctrl-del", "\x1b[3;5~"s, "\0\x93"s},
      // Unknown complete sequences are dropped whole, never leaking bytes.
      {"unknown final", "\x1b[99x"s, ""s},   {"unknown tilde 16", "\x1b[16~"s, ""s},
      {"unknown tilde 22", "\x1b[22~"s, ""s}, {"private params", "\x1b[?1h"s, ""s},
      {"intermediate", "\x1b[1 q"s, ""s},    {"unknown O", "\x1bOx"s, ""s},
      {"huge param", "\x1b[99999999999999999999~"s, ""s},
      // A byte that cannot belong to a sequence ends it as raw bytes.
      {"csi then cr", "\x1b[\r"s, "\x1b[\r"s}, {"csi params then esc", "\x1b[12\x1b"s, "\x1b[12\x1b"s},
      {"ss3 then cr", "\x1bO\r"s, "\x1bO\r"s},
      {"esc alone", "\x1b"s, "\x1b"s},       {"esc x", "\x1bx"s, "\x1bx"s},
      {"esc esc", "\x1b\x1b"s, "\x1b\x1b"s}, {"esc O alone", "\x1bO"s, "\x1bO"s},
      {"del is backspace", "\x7f"s, "\b"s},   {"bel", "\x07"s, "\0\x53"s},
      {"ctrl-r", "\x12"s, "\0\x49"s},        {"ctrl-c", "\x03"s, "\0\x51"s},
      {"ctrl-a", "\x01"s, "\0\x73"s},        {"ctrl-f", "\x06"s, "\0\x74"s},
      {"ctrl-v", "\x16"s, "\0\x52"s},        {"nul pair", "\0\x48"s, "\0\x48"s},
      {"nul code not decoded", "\0\x7f"s, "\0\x7f"s}, {"lone nul", "\0"s, ""s},
      {"cr lf", "\r\nx"s, "\rx"s},           {"cr nul", "\r\0x"s, "\rx"s},
      {"cr cr", "\r\r"s, "\r\r"s},           {"lf alone", "\n"s, "\n"s},
      {"plain", "ab\xe9"s, "ab\xe9"s},
      {"cursor report", "\x1b[2;3R"s, ""s}, {"report at row 1 is xterm's shift-f3", "\x1b[1;2R"s, "\0\x56"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyInput.lastRemoteWasCr = false;
    EXPECT_EQ(Decode(c.in), c.out);
  }
}

// The caller's byte runs against the decoding the door kit was designed with:
// ESC [ and one of A B C D H K is a key, ESC [ and any other byte stays
// three bytes, ESC and a byte stay two, ^A ^C ^F ^G ^R ^V and DEL are
// extended keys, NUL and a byte a pair. Four departures serve today's
// terminals, each named where it makes a run read otherwise.
TEST_F(KeyInputTest, CallerRunsReadAsDesignedSaveTheFourNamedDepartures) {
  enum class Mend {
    kNone,
    kDelIsBackspace,       // 0x7F is what terminals send for Backspace
    kWholeSequences,       // a complete sequence a terminal sends is a key or nothing, never text
    kUnfinishedGivenUp,    // an unfinished ESC [ is dropped a second after its last byte
    kTelnetEnter,          // CR LF and CR NUL are one Enter
  };
  struct Case {
    const char* name;
    std::string first;
    std::uint32_t gapMs;  // after first, before later
    std::string later;
    std::string designed;  // the keys of the design
    Mend mend = Mend::kNone;
    std::string kit = "";  // with a departure: the keys the kit gives
  } cases[] = {
      {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", 0, "", X(0x48) + X(0x50) + X(0x4D) + X(0x4B)},
      {"Home and End", "\x1b[H\x1b[K", 0, "", X(0x47) + X(0x4F)},
      {"control keys", "\x01\x03\x06\x07\x12\x16", 0, "",
       X(0x73) + X(0x51) + X(0x74) + X(0x53) + X(0x49) + X(0x52)},
      {"NUL and its byte", "\0\x48\0\x7f"s, 0, "", "\0\x48\0\x7f"s},
      {"a lone NUL", "\0"s, 0, "", ""},
      {"ESC alone", "\x1b", 0, "", "\x1b"},
      {"ESC and a byte", "\x1bx\x1b\x1b", 0, "", "\x1bx\x1b\x1b"},
      {"ESC [ and a byte that ends it", "\x1b[\r", 0, "", "\x1b[\r"},
      {"ESC O alone", "\x1bO", 0, "", "\x1bO"},
      {"text", "ab\xe9", 0, "", "ab\xe9"},
      {"CR CR", "\r\r", 0, "", "\r\r"},
      {"DEL", "\x7f", 0, "", X(0x53), Mend::kDelIsBackspace, "\b"},
      {"Shift-Tab", "\x1b[Z", 0, "", "\x1b[Z", Mend::kWholeSequences, X(0x0F)},
      {"PgUp", "\x1b[5~", 0, "", "\x1b[5~", Mend::kWholeSequences, X(0x49)},
      {"F1 in SS3", "\x1bOP", 0, "", "\x1bOP", Mend::kWholeSequences, X(0x3B)},
      {"Ctrl-Right", "\x1b[1;5C", 0, "", "\x1b[1;5C", Mend::kWholeSequences, X(0x74)},
      {"a sequence of no key", "\x1b[x", 0, "", "\x1b[x", Mend::kWholeSequences, ""},
      {"ESC [ then A after two seconds", "\x1b[", 2000, "A", X(0x48), Mend::kUnfinishedGivenUp, "A"},
      {"ESC [ then A within the second", "\x1b[", 500, "A", X(0x48)},
      {"CR LF", "\r\n", 0, "", "\r\n", Mend::kTelnetEnter, "\r"},
      {"CR NUL", "\r\0x"s, 0, "", "\r\0x"s, Mend::kTelnetEnter, "\rx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKeyInput();
    link.Type(c.first);
    while (!link.incoming.empty()) DoorKeyPressed();
    for (std::uint32_t i = 0; i < TicksForMs(c.gapMs); ++i) {
      clock.Advance(1);
      DoorKeyPressed();
    }
    const std::string keys = Decode(c.later);
    if (c.mend == Mend::kNone) {
      EXPECT_EQ(keys, c.designed);
    } else {
      EXPECT_EQ(keys, c.kit);
      EXPECT_NE(c.kit, c.designed) << "a departure that changes nothing";
    }
  }
}

// The terminal's answer to ESC [ 6 n is no key: the position is kept for
// start-up, which asked, and the keys around it decode as ever.
TEST_F(KeyInputTest, ACursorPositionReportIsKeptAndIsNoKey) {
  struct Case {
    const char* name;
    std::string in, keys;
    std::optional<CursorReport> report;
  } cases[] = {
      {"keys around it", "a\x1b[2;3Rb\x1b[A"s, "ab\0\x48"s, CursorReport{2, 3}},
      {"the last one counts", "\x1b[2;3R\x1b[24;80R"s, ""s, CursorReport{24, 80}},
      {"three digits each", "\x1b[999;999R"s, ""s, CursorReport{999, 999}},
      {"row 1 is a key", "\x1b[1;2R"s, "\0\x56"s, std::nullopt},
      {"beyond 999", "\x1b[1000;5R"s, ""s, std::nullopt},
      {"one number: the older form of ctrl-f3", "\x1b[5R"s, "\0\x60"s, std::nullopt},
      {"no column: the same", "\x1b[5;R"s, "\0\x60"s, std::nullopt},
      {"a private marker", "\x1b[?5;3R"s, ""s, std::nullopt},
      {"SS3", "\x1bO5;3R"s, ""s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyInput.cursorReport.reset();
    EXPECT_EQ(Decode(c.in), c.keys);
    EXPECT_EQ(KeyInput.cursorReport, c.report);
  }
}

TEST_F(KeyInputTest, TheByteAfterEscOrNulIsAwaitedFor100Ms) {
  struct Case { const char* name; std::string lead; std::uint64_t at; std::string out; } cases[] = {
      {"esc [ at 90 ms", "\x1b"s, 90, "\0\x48"s},
      {"esc [ at 110 ms", "\x1b"s, 110, "\x1b"s},
      {"nul code at 90 ms", "\0"s, 90, "\0\x48"s},
      {"nul code at 110 ms", "\0"s, 110, ""s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MsClock ms;
    TimedLink timed(ms);
    host::ScopedHost<host::Clock> useClock(ms);
    host::ScopedLink useLink(timed);
    ResetKeyInput();
    ResetSessionClock();
    timed.bytes.push_back({0, static_cast<std::uint8_t>(c.lead[0])});
    // ESC "[" "A" is Up; NUL "H" is the pair of Up too.
    if (c.lead == "\x1b") timed.bytes.push_back({c.at, '['});
    timed.bytes.push_back({c.at, c.lead == "\x1b" ? 'A' : 'H'});
    DoorKeyPressed();
    EXPECT_LE(ms.ms, 110u);
    EXPECT_EQ(std::string(KeyInput.RemoteKeyQueue.view()).substr(0, c.out.size()), c.out);
  }
}

// A wait shorter than a tick lasts its own milliseconds, not a whole tick,
// and a key that comes during it ends it.
TEST_F(KeyInputTest, AnExactDelayLastsItsMillisecondsAndGivesWayToAKey) {
  struct Case { unsigned wait; std::uint64_t keyAt; bool key; std::uint64_t endsBy; } cases[] = {
      {20, 0, false, 21}, {7, 0, false, 8}, {80, 0, false, 81}, {40, 15, true, 41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    MsClock ms;
    ms.ms = 1000;
    TimedLink timed(ms);
    host::ScopedHost<host::Clock> useClock(ms);
    host::ScopedLink useLink(timed);
    ResetKeyInput();
    ResetSessionClock();
    if (c.keyAt != 0) timed.bytes.push_back({1000 + c.keyAt, 'M'});
    EXPECT_EQ(DoorDelayExactUntilKey(c.wait), c.key);
    EXPECT_GE(ms.ms - 1000, c.key ? c.keyAt : c.wait);
    EXPECT_LE(ms.ms - 1000, c.endsBy);
  }
}

// The byte runs both decoders share: the caller's decoder gives the same PC
// keys as the sysop's.
TEST_F(KeyInputTest, CallerBytesGoThroughTheOneKeyTable) {
  for (const key_cases::Case& c : key_cases::kShared) {
    SCOPED_TRACE(c.name);
    KeyInput.lastRemoteWasCr = false;
    EXPECT_EQ(Decode(c.sent), c.keys);
    EXPECT_FALSE(KeyInput.remoteSequence.Started());
  }
}

// The rest of a sequence that comes while the door polls on: within a second
// of the last byte it completes the key; after that the sequence has been
// given up, its bytes dropped, and the rest is typed.
TEST_F(KeyInputTest, AnUnfinishedSequenceIsGivenUpASecondAfterItsLastByte) {
  auto run = [this](const std::string& first, std::uint32_t gapTicks, const std::string& later) {
    ResetKeyInput();
    link.Type(first);
    DoorKeyPressed();
    for (std::uint32_t i = 0; i < gapTicks; ++i) {
      clock.Advance(1);
      DoorKeyPressed();
    }
    return Decode(later);
  };
  for (const key_cases::GapCase& c : key_cases::kGaps) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.first, TicksForMs(c.gapMs), c.later), c.callerKeys);
  }
  // One byte at a time: each byte starts the second anew.
  ResetKeyInput();
  link.Type("\x1b[");
  DoorKeyPressed();
  for (char b : "1;5"s) {
    link.Type(std::string(1, b));
    DoorKeyPressed();
    clock.Advance(kRemoteSequenceGiveUpTicks - 1);
    DoorKeyPressed();
  }
  EXPECT_EQ(Decode("D"), "\0\x73"s);
  // The give-up tick itself.
  EXPECT_EQ(run("\x1b[2", kRemoteSequenceGiveUpTicks - 1, "~"), "\0\x52"s);
  EXPECT_EQ(run("\x1b[2", kRemoteSequenceGiveUpTicks, "~"), "~");
  EXPECT_EQ(run("\x1bO", 0, ""), "\x1bO") << "ESC O alone stands as typed after 100 ms";
}

// While a caller's sequence is unfinished, the sysop's function keys work
// and the inactivity clock runs: the caller who sent ESC [ 1 and nothing more
// is disconnected after four minutes like any other.
TEST_F(KeyInputTest, AnUnfinishedSequenceHoldsNeitherTheSysopNorTheInactivityClock) {
  KeyInput.InactivityHandler = DefaultInactivityHandler;
  SessionClock.TimeFrozen = true;
  link.Type("\x1b[1");
  DoorKeyPressed();
  EXPECT_TRUE(KeyInput.remoteSequence.Started());
  keyboard.Extended(scan::kF1);
  DoorKeyPressed();
  EXPECT_EQ(ExitInfo.StatusPage(), 1) << "F1 showed the first status-bar page";
  EXPECT_TRUE(keyboard.keys.empty());
  std::uint32_t start = clock.ticks;
  TicksUntilHalt(5000);
  EXPECT_EQ(clock.ticks - start, 4 * 1092u + 4) << "as for a caller who sent nothing";
  EXPECT_FALSE(link.dtr);
  EXPECT_TRUE(KeyInput.RemoteKeyQueue.empty()) << "the unfinished bytes were never typed";
}

TEST_F(KeyInputTest, LocalKeysFirstButACallerPairStaysTogether) {
  link.Type("\x1b[A");
  DoorKeyPressed();
  EXPECT_EQ(DoorReadKey(), '\0');  // no local key yet: the caller's NUL
  keyboard.Type("q");
  EXPECT_EQ(DoorReadKey(), '\x48');  // the code byte follows its NUL
  EXPECT_FALSE(KeyInput.LastKeyWasLocal);
  EXPECT_EQ(DoorReadKey(), 'q');
  EXPECT_TRUE(KeyInput.LastKeyWasLocal);

  // Both queued: the local key, its pair, then the caller's keys in order.
  keyboard.Type("a");
  keyboard.Extended(0x50);
  link.Type("xy");
  for (int i = 0; i < 4; ++i) DoorKeyPressed();
  std::string got;
  for (int i = 0; i < 5; ++i) got += DoorReadKey();
  EXPECT_EQ(got, "a\0\x50xy"s);
}

TEST_F(KeyInputTest, ReadKeyInDropsExtendedKeysAndOtherKeys) {
  link.Type("\x1b[Ax\x7fY\r");
  EXPECT_EQ(DoorReadKeyIn("\r"), '\r');
  EXPECT_TRUE(KeyInput.RemoteKeyQueue.empty());
  DoorKeyPressed();         // a poll with nothing waiting ends the CR's pair
  link.Type("\0\x0dN"s);  // the code byte of a pair is no Enter
  EXPECT_EQ(DoorReadKeyIn("\rN"), 'N');
}

TEST_F(KeyInputTest, AFullQueueIsNotFed) {
  KeyInput.RemoteKeyQueue = std::string(250, 'k');
  link.Type("z");
  DoorKeyPressed();
  EXPECT_EQ(link.incoming.size(), 1u);
  KeyInput.RemoteKeyQueue.erase(0);
  DoorKeyPressed();
  EXPECT_TRUE(link.incoming.empty());
  EXPECT_EQ(KeyInput.RemoteKeyQueue.back(), 'z');
}

TEST_F(KeyInputTest, InactivityWarnsAtThreeMinutesAndDisconnectsAtFour) {
  KeyInput.InactivityHandler = DefaultInactivityHandler;
  SessionClock.TimeFrozen = true;
  DoorKeyPressed();
  // A key part way resets the count.
  for (int i = 0; i < 2000; ++i) {
    clock.Advance(1);
    DoorKeyPressed();
  }
  link.Type("k");
  DoorKeyPressed();
  EXPECT_EQ(DoorReadKey(), 'k');
  EXPECT_EQ(InactivityTicks(), 0);
  EXPECT_EQ(Output(), "");

  std::uint32_t start = clock.ticks;
  while (Output().empty() && clock.ticks - start < 5000) {
    clock.Advance(1);
    DoorKeyPressed();
  }
  EXPECT_EQ(clock.ticks - start, 3 * 1092u + 3);
  TicksUntilHalt(5000);
  EXPECT_EQ(clock.ticks - start, 4 * 1092u + 4);
  EXPECT_EQ(Output(), "* User Inactivity Timeout, Disconnecting *\x07\r\n");
  EXPECT_FALSE(link.dtr);
  const std::string log = ReadFile("ra.log");
  const std::string line = "Keyboard inactivity timeout. User disconnected.\r\n";
  ASSERT_GE(log.size(), line.size());
  EXPECT_EQ(log.substr(log.size() - line.size()), line);
  EXPECT_EQ(log.find("Keyboard"), log.rfind("Keyboard"));  // one line
}

TEST_F(KeyInputTest, TheInactivityWarningText) {
  EXPECT_FALSE(DefaultInactivityHandler(3));
  EXPECT_EQ(Output(), "You are about to be disconnected for inactivity!\x07\r\n");
  EXPECT_FALSE(DefaultInactivityHandler(2));
  EXPECT_FALSE(DefaultInactivityHandler(5));
  EXPECT_EQ(Output(), "");
}

TEST_F(KeyInputTest, DelayCountsTicks) {
  struct Case { unsigned ms; std::uint32_t ticks; } cases[] = {{27, 0}, {28, 1}, {1000, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    std::uint32_t start = clock.ticks;
    DoorDelay(c.ms);
    EXPECT_EQ(clock.ticks - start, c.ticks);
  }
  // Keys that come during a delay stay queued.
  link.Type("d");
  DoorDelay(100);
  EXPECT_EQ(KeyInput.RemoteKeyQueue.view(), "d");
}

TEST_F(KeyInputTest, ThePreWaitHooksPresentTheScreenAndFlushTheLink) {
  fakes::RecordingScreen recording;
  host::ScopedHost<host::Screen> useScreen(recording);
  InitKeyInput();
  InitKeyInput();  // nothing twice
  EXPECT_EQ(Wait.hookCount, 2u);
  console::Write("x");
  const int flushes = link.flushes;
  ReleaseTimeSlice();
  EXPECT_EQ(recording.presents, 1);
  EXPECT_EQ(link.flushes, flushes + 1);
}

// A link whose output never drains, as with a caller that stopped reading:
// the driver declares the carrier lost after its stall limit, and every wait
// for output must end then.
class StuckLink final : public host::Link {
 public:
  int statusCalls = 0;
  int dropAfter = 50;
  std::uint16_t Init(std::uint16_t) override { return host::kFossilSignature; }
  void Deinit(std::uint16_t) override {}
  std::uint16_t Status(std::uint16_t) override {
    return ++statusCalls < dropAfter ? host::link_status::kCarrier : 0;
  }
  void Send(std::uint16_t, const std::uint8_t*, std::size_t) override {}
  std::uint8_t Receive(std::uint16_t) override { return 0; }
  void SetDtr(std::uint16_t, bool) override {}
  void Purge(std::uint16_t) override {}
  void Break(std::uint16_t, bool) override {}
  void Flush(std::uint16_t) override {}
};

TEST_F(KeyInputTest, WaitsForOutputEndWhenTheCarrierGoes) {
  StuckLink stuck;
  host::ScopedLink useLink(stuck);
  WaitOutputSent();
  EXPECT_GE(stuck.statusCalls, stuck.dropAfter);
  stuck.statusCalls = 0;
  EXPECT_TRUE(DefaultInactivityHandler(4));
  EXPECT_GE(stuck.statusCalls, stuck.dropAfter);
  stuck.statusCalls = 0;
  DefaultMinuteHandler(0);
  EXPECT_GE(stuck.statusCalls, stuck.dropAfter);
}

}  // namespace
