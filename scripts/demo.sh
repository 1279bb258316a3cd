#!/usr/bin/env bash
# Builds the door and runs it on a bundled demo board, in local mode, in this
# terminal.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# The door alone: no test libraries, no pkg-config; SQLite's header for the
# ENiGMA user base.
"$top/scripts/deps.sh" g++ cmake ninja-build libsqlite3-dev
build="$top/build/release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOLK_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
exec "$top/demo/run.sh" "$build"
