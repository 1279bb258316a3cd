#!/usr/bin/env bash
# Writes the seed corpora of fuzz/corpus/ from a board made by make_board
# (built by scripts/fuzz.sh into build/fuzz) and a few hand-made inputs. The
# first byte of a seed is the target's selector byte.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mb="$top/build/fuzz/make_board"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/node" "$tmp/board"
printf 'config.place=board\nuseron=John Doe;1;Johnny;Springfield\nuseron=Jane Roe;2\n' >"$tmp/desc"
"$mb" "$tmp/desc" "$tmp/node" "$tmp/board"
c="$top/fuzz/corpus"
mkdir -p "$c"/{exitinfo,ra_config,drop_files,key_decoder,text_device,node_files,language,display_file,line_input}
f() { find "$tmp" -iname "$1" | head -1; }
cp "$(f EXITINFO.BBS)" "$c/exitinfo/board"
{ printf '\0'; cat "$(f CONFIG.RA)"; } >"$c/ra_config/config"
{ printf '\1'; cat "$(f MODEM.RA)"; } >"$c/ra_config/modem"
{ printf '\0'; cat "$(f DORINFO1.DEF)"; } >"$c/drop_files/dorinfo"
{ printf '\1'; cat "$(f USERON.BBS)"; } >"$c/drop_files/useron"
printf '\0\033[A\033[B\033OC\033[11~\033[5~\r\n\rx\001\003' >"$c/key_decoder/sequences"
printf '\002\0\075\0\110abc' >"$c/key_decoder/mixed"
printf '\002`F14:Hello `B1:`S:`X10:`Y5:\033[2J\033[10;10H\033[1;31mRed\026\001\017\026\010\005\005\031x\012\006A\013U' >"$c/text_device/codes"
printf '\014\026\031\003abc\005\014' >"$c/text_device/avatar"
printf '\0003\r\n' >"$c/node_files/pagestat"
printf '\001From node 2:\001 hello`F12:\r\nline two\032' >"$c/node_files/message"
printf '\001\001' >"$c/language/ral"
printf '\0\001' >"$c/language/languagera"
printf '\021\002 \r`F14:Title\r\n\013UName: \006A\r\n\014' >"$c/display_file/screen"
printf '\040\012\005hello\010\010\033[D\033[Cxy\r' >"$c/line_input/edit"
# VOK_USER.CFG: sound, without its last line, numbers in hexadecimal.
mkdir -p "$c"/{door_config,user_file}
printf 'C:\\RA\r\n100\r\nY\r\n7\r\n-= pRIVATE =-\r\n1\r\n' >"$c/door_config/sound"
printf 'C:\\RA\r\n100\r\nN\r\n7\r\n-= pRIVATE =-\r\n' >"$c/door_config/no-last-line"
printf '/board\r\n$64\r\ny\r\n$0B\r\n`f12:hidden\r\n$2\r\n' >"$c/door_config/hex"
# USERS.BBS after a flags byte and an empty search text: a few users, the
# same with a partial record at the end, and with a search text that matches.
printf 'config.place=board\nusers.bbs=Ann Lee;Annie;Rivertown;12;345\nusers.bbs=John Doe;Johnny;Springfield;1;2;200\nusers.bbs=Jane Roe;;Shelbyville\n' >"$tmp/users"
rm -rf "$tmp/node" "$tmp/board"; mkdir -p "$tmp/node" "$tmp/board"
"$mb" "$tmp/users" "$tmp/node" "$tmp/board"
users=$(f USERS.BBS)
{ printf '\0\0'; cat "$users"; } >"$c/user_file/users"
{ printf '\0\0'; cat "$users"; head -c 500 "$users"; } >"$c/user_file/partial"
{ printf '\001\006Johnny'; cat "$users"; } >"$c/user_file/handle-search"
{ printf '\140\002oe'; cat "$users"; } >"$c/user_file/pages"
# Other boards' drop files, from the tree's board fixtures: the first byte chooses the name (0 DOOR32.SYS, 1 DOOR.SYS,
# 2 DORINFO1.DEF, 3 a name that says nothing) and the options (4 -L, 8 -N 5,
# 16 --utf8).
boards="$top/tests/data/boards/dropfiles"
if [ -d "$boards" ]; then
  b="$c/board_drop_file"
  mkdir -p "$b"
  { printf '\0'; cat "$boards/synchronet-3.22a/native-socket/DOOR32.SYS"; } >"$b/synchronet-door32"
  { printf '\0'; cat "$boards/enigma-0.5.0-beta/node1/door32.sys"; } >"$b/enigma-door32"
  { printf '\1'; cat "$boards/mystic-1.10a38/linux/DOOR.SYS"; } >"$b/mystic-doorsys"
  { printf '\1'; cat "$boards/synchronet-3.22a/dos/DOOR.SYS"; } >"$b/synchronet-doorsys"
  { printf '\2'; cat "$boards/synchronet-3.22a/native-socket/DORINFO1.DEF"; } >"$b/synchronet-dorinfo"
  { printf '\012'; cat "$boards/enigma-0.5.0-beta/node3/DORINFO3.DEF"; } >"$b/enigma-dorinfo-node"
  { printf '\007'; cat "$boards/mystic-1.10a38/linux-DOS-switch/DOOR.SYS"; } >"$b/content-doorsys-local"
fi
# Other boards' user bases after a selector byte (0 user.tab, 1 user.dat,
# 2 Mystic users.dat, 3 a table; bit 2 repeats the bytes): the first users
# of the host boards' fixtures in the tree, and tables.
mkdir -p "$c/user_source"
fx="$top/tests/data/boards"
if [ -d "$fx" ]; then
  { printf '\0'; head -c 5000 "$fx/synchronet/v3.22a-user.tab/user.tab"; } >"$c/user_source/user-tab"
  { printf '\1'; head -c 5004 "$fx/synchronet/v3.19b-user.dat/user.dat"; } >"$c/user_source/user-dat"
  { printf '\2'; head -c 7680 "$fx/mystic-1.10a38/users.dat"; } >"$c/user_source/mystic"
fi
printf '\3name\thandle\tlocation\tbirth_date\tlast_call\tcalls\nJ\303\274rgen M\303\274ller\tBlitz\tM\303\274nchen\t1975-11-03\t2026-12-20T18:02:00Z\t412\nAnn\t\t\t07/04/76\t\t\r\n' >"$c/user_source/table"
printf '\7handle\tname\nHnd\tUser\n' >"$c/user_source/table-repeated"
