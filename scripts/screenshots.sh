#!/usr/bin/env bash
# Regenerates the README's pictures under docs/: the door runs on the tryout
# board (tools/tryout_board.txt) over a real link, and the exact captures of
# its local screen (.BIN) are rendered to PNG with ansilove.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libvterm-dev libsqlite3-dev ansilove
build="$top/build/test"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOLK_SANITIZE=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target test_e2e vok_user make_board
work=$(mktemp -d "${TMPDIR:-/tmp}/vok_pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
ASAN_OPTIONS=detect_leaks=0 DOLK_PICTURE_DIR="$work" \
  "$build/test_e2e" --gtest_filter='ReadmePicturesTest.*' >/dev/null
mkdir -p "$top/docs"
for name in first_page information search; do
  ansilove -q -c 80 -o "$top/docs/$name.png" "$work/$name.bin"
done
echo "docs/first_page.png docs/information.png docs/search.png"
