// Throughput of the whole output path: text written to standard output
// through the door text device, to a link that discards what it is sent,
// for plain text, ANSI art and AVATAR art (about 1 MB each, generated), and
// libvterm parsing the same ANSI art for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include "bench/ansi_art.h"
#include "bench/discard_link.h"
#include "kit/session/kit_reset.h"
#include "kit/session/drop_files.h"
#include "kit/session/key_input.h"
#include "kit/session/session_clock.h"
#include "kit/core/session_state.h"
#include "kit/core/console.h"
#include "kit/term/link.h"
#include "kit/term/local_ansi.h"
#include "kit/term/local_avatar.h"
#include "kit/term/remote_sequences.h"
#include "kit/term/text_device.h"
#include "platform/serial_driver.h"
#include "tests/support/fakes.h"

#if __has_include(<vterm.h>)
#include <vterm.h>
#define DOLK_BENCH_VTERM 1
#endif

namespace {

constexpr std::size_t kArtSize = 1 << 20;

char Glyph(std::mt19937& rng) {
  char c = static_cast<char>(0x20 + rng() % 0x5F);
  return c == '`' ? '#' : c;
}

std::string PlainText() {
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < kArtSize) {
    for (int i = 0; i < 78; ++i) s += Glyph(rng);
    s += "\r\n";
  }
  return s;
}

std::string AvatarArt() {
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < kArtSize) {
    s += "\x16\x01";
    s += static_cast<char>(1 + rng() % 127);
    for (int i = rng() % 12; i > 0; --i) s += static_cast<char>(0xB0 + rng() % 4);
    if (rng() % 6 == 0) s += {'\x19', static_cast<char>(0xDB), static_cast<char>(rng() % 20)};
    if (rng() % 8 == 0) s += {'\x16', '\x08', static_cast<char>(1 + rng() % 25), static_cast<char>(1 + rng() % 79)};
    if (rng() % 10 == 0) s += "\r\n";
  }
  return s;
}

void ThroughDevice(benchmark::State& state, const std::string& text, bool avatar) {
  fakes::FakeHost<DiscardLink> fake;
  DiscardLink& link = fake.link;
  ResetKit();
  ExitInfo.SetStatusPage(10);
  Session.KitActive = true;
  Terminal.AnsiMode = !avatar;
  Terminal.AvatarMode = avatar;
  SetPort(0);
  InstallDoorDevice();
  for (auto _ : state) {
    // Written the way a display file is: in blocks.
    for (std::size_t i = 0; i < text.size(); i += 2048) {
      std::size_t n = std::min<std::size_t>(2048, text.size() - i);
      std::cout.write(text.data() + i, static_cast<std::streamsize>(n));
    }
  }
  RestoreLocalOutput();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  benchmark::DoNotOptimize(link.bytes);
}

void BM_DevicePlain(benchmark::State& state) { ThroughDevice(state, PlainText(), false); }
void BM_DeviceAnsi(benchmark::State& state) { ThroughDevice(state, bench::AnsiArt(kArtSize), false); }
void BM_DeviceAvatar(benchmark::State& state) { ThroughDevice(state, AvatarArt(), true); }
BENCHMARK(BM_DevicePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceAnsi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceAvatar)->Unit(benchmark::kMillisecond);

#ifdef DOLK_BENCH_VTERM
// libvterm's parser and screen on the same ANSI art (its CP437 bytes as
// UTF-8, as a terminal would get them).
void BM_VtermAnsi(benchmark::State& state) {
  std::string art = bench::AnsiArt(kArtSize), utf8 = bench::ForVterm(art);
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) vterm_input_write(vt, utf8.data(), utf8.size());
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * art.size()));
}
BENCHMARK(BM_VtermAnsi)->Unit(benchmark::kMillisecond);
#endif

// Keeps each run's bytes per second so main can print the ratio.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // --markdown: the console report goes to standard error and a Markdown
  // table of the medians (with --benchmark_repetitions) to standard output.
  bool markdown = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--markdown") markdown = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  // The benchmarks move std::cout onto the kit's devices; the report goes
  // to the program's real standard output.
  static std::ostream out(std::cout.rdbuf());
  RatioReporter reporter;
  reporter.SetOutputStream(markdown ? &std::cerr : &out);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A median when the runs were repeated, else the one run.
  auto rate = [&reporter](const std::string& name) {
    for (const std::string& n : {name + "_median", name}) {
      auto it = reporter.rates.find(n);
      if (it != reporter.rates.end()) return it->second;
    }
    return 0.0;
  };
  const double device = rate("BM_DeviceAnsi"), vterm = rate("BM_VtermAnsi");
  char line[256];
  if (markdown) {
    out << "| Input (about 1 MB) | Through the door text device to a discarding link | Target |\n|---|---|---|\n";
    const std::pair<const char*, const char*> rows[] = {
        {"plain text", "BM_DevicePlain"}, {"ANSI art", "BM_DeviceAnsi"}, {"AVATAR art", "BM_DeviceAvatar"}};
    for (const auto& [label, name] : rows) {
      std::snprintf(line, sizeof line, "| %s | %.1f MB/s | |\n", label, rate(name) / 1e6);
      out << line;
    }
    if (vterm > 0) {
      std::snprintf(line, sizeof line, "| ANSI art, libvterm parsing it into its screen | %.1f MB/s | |\n", vterm / 1e6);
      out << line;
      std::snprintf(line, sizeof line, "| **ratio, ANSI: device / libvterm** | **%.2f** %s| >= 1 |\n", device / vterm,
                    device / vterm >= 1 ? "" : "**missed** ");
      out << line;
    }
  } else if (vterm > 0) {
    std::snprintf(line, sizeof line, "ANSI through the device / libvterm parsing: %.2f (target >= 1)\n", device / vterm);
    out << line;
  }
  out.flush();
  benchmark::Shutdown();
  return 0;
}
