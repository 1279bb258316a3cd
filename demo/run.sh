#!/usr/bin/env bash
# Runs the door on a demo board, in local mode, in this terminal.
#
#   demo/run.sh BUILD_DIR
#
# The board is made fresh in a temporary directory from demo/board.txt by the
# board-fixture tool: CONFIG.RA, a local caller in EXITINFO.BBS (baud 0) and
# a USERS.BBS of invented callers. The door is copied there with its display
# files and given a VOK_USER.CFG beside it, so the build stays as it was.
# Keys: the cursor keys move the bar, Enter chooses, EXIT leaves.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: demo/run.sh BUILD_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vok_demo.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/node" "$work/board" "$work/door"
"$build/make_board" "$top/demo/board.txt" "$work/node" "$work/board"
cp "$build/vok_user" "$work/door/"
cp "$build"/VOK_USER.* "$work/door/"
# VOK_USER.CFG: user file directory, private level, handles, list colour,
# hidden text, list style (1: side bars).
printf '%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n' \
  "$work/board" 100 N 7 "-= pRIVATE =-" 1 > "$work/door/VOK_USER.CFG"

cd "$work/node"
RA="$work/board" "$work/door/vok_user" || true
