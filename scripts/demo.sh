#!/usr/bin/env bash
# Builds the door and runs it on a bundled demo board, in local mode, in this
# terminal.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libvterm-dev libsqlite3-dev
build="$top/build/release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOLK_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
exec "$top/demo/run.sh" "$build"
