#!/usr/bin/env python3
"""Draws the door's screen frame VOK_USER and writes it as .ANS, .AVT and .ASC.

The frame is drawn once into an 80x25 grid of (CP437 byte, attribute) cells;
each writer turns the grid into its own format. The door draws the changing
parts over it: the pulsing title on row 7 from column 10, the list in rows
9-19 (columns 3-61 are left blank for the list and the style-1 bars), the
page indicator from column 44 of row 20, the bar menu on row 21 and the two
numbers at column 66 of rows 14 and 18.

Every format positions each row itself (.ASC by line ends from the top) and
nothing is written past row 22, so showing it never scrolls the screen.

Run from anywhere: python3 door/art/make_art.py
"""
import os

COLS, ROWS = 80, 25
LAST_ROW = 22  # rows 23-25 stay free for the sysop's status bar

grid = [[(0x20, 7) for _ in range(COLS)] for _ in range(ROWS)]


def put(x, y, text, attr):
    """Writes CP437 bytes at 1-based column x, row y."""
    for i, b in enumerate(text):
        if 1 <= x + i <= COLS:
            grid[y - 1][x + i - 1] = (b, attr)


def b(s):
    return s.encode('latin-1') if isinstance(s, str) else s


# --- title art: "V\xadK USERLIST" in block letters, rows 1-5 ---------------
FONT = {
    'V': ["#   #", "#   #", "#   #", " # # ", "  #  "],
    '!': ["#", " ", "#", "#", "#"],          # the inverted exclamation of V\xadK
    'K': ["#  ##", "# ## ", "###  ", "# ## ", "#  ##"],
    'U': ["#   #", "#   #", "#   #", "#   #", " ### "],
    'S': [" ####", "#    ", " ### ", "    #", "#### "],
    'E': ["#####", "#    ", "#### ", "#    ", "#####"],
    'R': ["#### ", "#   #", "#### ", "#  # ", "#   #"],
    'L': ["#    ", "#    ", "#    ", "#    ", "#####"],
    'I': ["###", " # ", " # ", " # ", "###"],
    'T': ["#####", "  #  ", "  #  ", "  #  ", "  #  "],
    ' ': ["  ", "  ", "  ", "  ", "  "],
}
WORD = "V!K USERLIST"
ROW_COLOURS = [15, 11, 11, 3, 1]  # white top fading to blue
SHADOW = 8

glyphs = [FONT[c] for c in WORD]
width = sum(len(g[0]) for g in glyphs) + len(glyphs) - 1
left = (COLS - width) // 2 + 1
# Shadow first, one cell down and right, then the letters over it.
for pass_ in ("shadow", "letters"):
    x = left
    for g in glyphs:
        for r, line in enumerate(g):
            for i, ch in enumerate(line):
                if ch != '#':
                    continue
                if pass_ == "shadow":
                    put(x + i + 1, r + 2, b'\xb0', SHADOW)
                else:
                    put(x + i, r + 1, b'\xdb', ROW_COLOURS[r])
        x += len(g[0]) + 1

# Row 6: a thin rule with the door's name set into it.
rule = "\xc4" * 78
put(2, 6, b(rule), 1)
put(2, 6, b("\xc4\xc4\xc4\xcd\xcd[ "), 9)
put(9, 6, b("tHE uSER lIST"), 3)
put(22, 6, b(" ]\xcd\xcd\xc4\xc4\xc4"), 9)
tag = " who's who on this board "
put(80 - len(tag) - 6, 6, b("\xb4"), 1)
put(80 - len(tag) - 5, 6, b(tag), 8)
put(80 - 5, 6, b("\xc3"), 1)

# Row 7: the list title at column 10, at rest in dark grey (style 2 pulses it).
put(10, 7, b("L  -=-   I   -=-   S  -=-   T"), 8)
put(43, 7, b("\xfa \xfa \xfa  browse \xfa search \xfa view  \xfa \xfa \xfa"), 8)

# --- the list frame: rows 8-20, columns 2-79 --------------------------------
FRAME = 8   # dark grey lines
put(2, 8, b("\xda\xc4"), FRAME)
put(4, 8, b"\xb4NAME/HANDLE\xc3-\xc4\xc4-\xc4\xc4\xb4CITY/GROUP\xc3\xc4-\xc4\xc4\xc4\xc4\xc4-"
          b"\xc4\xc4\xc4\xc4-\xc4\xb4U/L\xc3-\xc4\xb4D/L\xc3", FRAME)
put(61, 8, b("\xc4\xc2" + "\xc4" * 16 + "\xbf"), FRAME)
for y in range(9, 20):
    put(2, y, b("\xb3"), FRAME)
    put(62, y, b("\xb3"), FRAME)
    put(79, y, b("\xb3"), FRAME)
# Row 20: the bottom line; the page indicator stands from column 44.
line20 = "\xc0" + "\xc4\xc4\xc4-\xc4\xc4\xc4\xc4-\xc4\xc4\xc4\xc4\xc4-\xc4-" * 5
put(2, 20, b(line20[:77]), FRAME)
put(79, 20, b("\xd9"), FRAME)

# The statistics panel, columns 63-78: labels, and the numbers at column 66.
put(64, 10, b("\xfe sTATS \xfe"), 11)
put(63, 11, b("\xc4" * 16), 1)
put(64, 13, b("tOTAL uSERS"), 11)
put(63, 14, b(" \xaf"), 9)
put(64, 17, b("tOTAL cALLS"), 11)
put(63, 18, b(" \xaf"), 9)

# Row 21: the shaded art line the bar menu stands on.
put(2, 21, b"\xb0\xb0     \xb0 \xb0\xb0     \xb0\xb0\xb0     \xb0 \xb0\xb0     \xb0 \xb0\xb0     "
           b"\xb0\xb0    \xb0\xb0     \xb0\xb0\xb0  \xb0\xb0\xb0\xb0\xb0\xb0   \xb0\xb0\xb0     \xb0", 8)

# Row 22: the keys.
help_ = [("\xae\xaf", 11), (" move  ", 3), ("eNTER", 11), (" choose", 3)]
keys = b"".join(b(t) for t, _ in help_)
x = (COLS - len(keys)) // 2 + 1
for t, a in help_:
    put(x, 22, b(t), a)
    x += len(b(t))


# --- writers -----------------------------------------------------------------
def row_cells(y):
    """Cells of row y up to its last non-blank one."""
    cells = grid[y - 1]
    end = COLS
    while end > 0 and cells[end - 1][0] == 0x20:
        end -= 1
    return cells[:end]


PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def ansi_attr(a):
    fg, bright, bg = a & 7, (a >> 3) & 1, (a >> 4) & 7
    parts = ["0"]
    if bright:
        parts.append("1")
    parts.append(str(30 + PC_TO_ANSI[fg]))
    if bg:
        parts.append(str(40 + PC_TO_ANSI[bg]))
    return b"\x1b[" + ";".join(parts).encode() + b"m"


def write_ans():
    out = bytearray()
    cur = None
    for y in range(1, LAST_ROW + 1):
        cells = row_cells(y)
        if not cells:
            continue
        out += b"\x1b[%d;1H" % y
        for ch, a in cells:
            if ch != 0x20 and a != cur:
                out += ansi_attr(a)
                cur = a
            out.append(ch)
    out += b"\x1b[0m"
    return bytes(out)


def write_avt():
    out = bytearray()
    cur = None
    for y in range(1, LAST_ROW + 1):
        cells = row_cells(y)
        if not cells:
            continue
        out += bytes([0x16, 0x08, y, 1])   # ^V^H row col: cursor position
        for ch, a in cells:
            if ch != 0x20 and a != cur:
                out += bytes([0x16, 0x01, a])  # ^V^A attr: set attribute
                cur = a
            out.append(ch)
    out += bytes([0x16, 0x01, 7])
    return bytes(out)


def write_asc():
    # Plain text: the rows from the top, each ended by CR LF but the last.
    lines = [bytes(ch for ch, _ in row_cells(y)) for y in range(1, LAST_ROW + 1)]
    return b"\r\n".join(lines)


def check(data, name):
    # Colour codes and control bytes would act instead of showing.
    assert b"`" not in data, name
    if name.endswith(".ASC"):
        assert all(c >= 32 or c in (10, 13) for c in data), name
    assert all(len(row_cells(y)) < COLS for y in range(1, ROWS + 1)), "a row reaches column 80"


here = os.path.dirname(os.path.abspath(__file__))
for ext, data in (("ANS", write_ans()), ("AVT", write_avt()), ("ASC", write_asc())):
    name = "VOK_USER." + ext
    check(data, name)
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
