#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them all and writes BENCHMARKS.md:
# the figures, the command that reproduces them and the machine they came
# from.
#
#   scripts/bench.sh                  the door idle 60 s per case, keys 10 s and 30 s apart
#   scripts/bench.sh --quick          10 s idle, keys 5 s and 10 s apart, fewer runs: a fast check
#   scripts/bench.sh --idle-seconds N
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
idle=60
runs=5
quick=0
keys="10 30"   # seconds from the bar menu to the first key, and on to the second
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) idle=10; runs=3; quick=1; keys="5 10" ;;
    --idle-seconds) idle=${2:?--idle-seconds needs a number}; shift ;;
    *) echo "usage: scripts/bench.sh [--quick] [--idle-seconds N]" >&2; exit 2 ;;
  esac
  shift
done
command="scripts/bench.sh"
[ $quick = 1 ] && command="scripts/bench.sh --quick"
[ $quick = 0 ] && [ "$idle" != 60 ] && command="scripts/bench.sh --idle-seconds $idle"

"$top/scripts/deps.sh" g++ cmake ninja-build pkg-config libbenchmark-dev libvterm-dev libsqlite3-dev sqlite3 grep
build="$top/build/bench"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOLK_BENCH=ON -DDOLK_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)"

out="$top/BENCHMARKS.md"
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
section() { printf '\n## %s\n\n' "$1" >>"$tmp"; }
note() { printf '%s\n' "$1" >>"$tmp"; }
run() {  # run NAME ARGS...: a benchmark's Markdown into the report, its exit code ignored
  echo "== $*" >&2
  "$build/$1" "${@:2}" >>"$tmp" || true
}

cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
cxx=$(readlink -f "$(grep -m1 '^CMAKE_CXX_COMPILER:' "$build/CMakeCache.txt" | cut -d= -f2)")
compiler="$("$cxx" --version | head -1)"
commit=$(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown)
{
  echo "# Benchmarks"
  echo
  echo "Written by \`$command\` (Release build in \`build/bench\`, -DDOLK_BENCH=ON). Run it again to"
  echo "reproduce them; \`scripts/bench.sh --quick\` is a fast check with 10 s idle windows."
  echo
  echo "| Machine | |"
  echo "|---|---|"
  echo "| CPU | ${cpu:-unknown} |"
  echo "| Cores | $(nproc) |"
  echo "| Kernel | $(uname -sr) |"
  echo "| Compiler | $compiler |"
  echo "| Commit | $commit |"
  echo "| Date | $(date -u '+%Y-%m-%d %H:%M UTC') |"
} >"$tmp"

section "1. Output pipeline throughput"
note "Bytes per second through the whole output path (text device, colour and macro codes, local"
note "interpreters, remote sequences) to a link that discards what it is sent, against libvterm parsing"
note "the same ANSI art into its screen in the same run. Medians of $runs repetitions, interleaved."
note "(\`bench/output_bench.cpp\`)"
note ""
run output_bench --markdown --benchmark_repetitions=$runs --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2

section "2. Idle cost of the door at its bar menu"
note "The real \`vok_user\` on a fresh board with 1,000 users, at its bar menu with no input, for each list"
note "style (VOK_USER.CFG line 6): local (baud 0, standard input from /dev/null, no terminal) and with a"
note "caller on a socket (FOSSIL_COM1=fd:3, 2400 baud in EXITINFO.BBS) whose end is read all along, as fast"
note "as the door sends (a socket has no line speed; the animations keep to the 2400 baud of the drop file)."
note "Every door of a case runs at the same time; each is ended with SIGTERM afterwards. The status bar is"
note "off (page 10), so no clock is shown. (\`bench/door_bench.cpp idle\`)"
note ""
run door_bench idle "$idle" 3

section "3. Key to visible at modem speeds"
note "The real door with a caller who reads at the line's speed (baud / 10 bytes a second, never more than"
note "10 ms of it at once), on a socket pair and on loopback TCP, for each line speed and list style; all"
note "callers at once. The bar taken round both ways with the cursor keys, every entry to each neighbour;"
note "the latency runs until the caller's screen shows the newly selected entry. (\`bench/door_bench.cpp latency\`)"
note ""
# shellcheck disable=SC2086
run door_bench latency $keys

section "4. A large display file on the way to the bar menu"
note "Exec of the door to the bar menu at the caller (a socket pair read as fast as the door sends), with the"
note "door's own VOK_USER.ANS and with 1 MB of ANSI art in its place; the door's rate over the difference,"
note "against libvterm parsing the same art in the same run. (\`bench/door_bench.cpp frame\`)"
note ""
run door_bench frame $((runs * 2 + 1))

section "5. Bytes to the caller"
note "One scripted session on the real door over a socket: the first screen, ten page moves (NEXT),"
note "one information screen (VIEW NFO with a whole name, Enter), one search (a fragment matching ten"
note "users, Enter at the results), then EXIT. Keys are sent when the door waits for them."
note "(\`bench/door_bench.cpp bytes\`)"
note ""
run door_bench bytes

section "6. Search and information lookup at scale"
note "The door's own \`SearchList\` and the information screen's \`FindExact\` walk (\`ShowUserInfo\`), linked"
note "from the door library into \`bench/search_bench.cpp\` and run on real files with the text device"
note "sending an ANSI caller's bytes to a discarding link, against \`grep -c\` for the same text on the"
note "same file in the same run."
note ""
run search_bench $((runs + 2))

section "7. Start-up and memory"
note "From fork and exec of \`vok_user\` to the caller's end of the socket holding the bar menu's text, and"
note "the peak resident set. The first run warms the page cache and is not counted. (\`bench/door_bench.cpp startup\`)"
note ""
run door_bench startup $((runs * 4 + 1))

section "8. Search and first screen on every board's user base at scale"
note "The real \`vok_user\` on a board from make_board, its caller on a socket pair read as fast as the door"
note "sends, on 32,767 and 100,000 users of each kind of user base, written the way each board writes them"
note "(each user a copy of a fixture user's record of tests/data/boards with its names replaced; every tenth"
note "deleted, on Synchronet every twenty-fifth inactive): exec to the bar menu at the caller, exec to the user"
note "total there (drawn once the users are counted, after the bar), and Enter of a search for a name that"
note "matches nobody to \"[NOT FOUND]\" at the caller, against \`grep -c\` of the same"
note "text over the same file (for ENiGMA the \`sqlite3\` tool's LIKE count of the real names), run after each"
note "door in the same run. (\`bench/board_search_bench.cpp\`)"
note ""
run board_search_bench $((runs + 2))

section "Kit-level figures"
note "\`DoorReadKey\` idle without the door, and key-to-echo round trips over a socket pair."
note ""
note '```'
idle_kit=10
[ $quick = 1 ] && idle_kit=3
run idle_bench "$idle_kit"
run echo_latency_bench 2000
note '```'

if [ -f "$top/bench/FINDINGS.md" ]; then
  section "Findings"
  cat "$top/bench/FINDINGS.md" >>"$tmp"
fi

mv "$tmp" "$out"
trap - EXIT
echo "Wrote $out" >&2
