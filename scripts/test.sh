#!/usr/bin/env bash
# Builds the kit, the door and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs the tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libvterm-dev libsqlite3-dev
build="$top/build/test"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOLK_SANITIZE=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@")
# A short run of every fuzz target; DOLK_SKIP_FUZZ=1 leaves it out.
if [ "${DOLK_SKIP_FUZZ:-0}" != 1 ] && [ $# -eq 0 ]; then
  "$top/scripts/fuzz.sh" 3
fi
