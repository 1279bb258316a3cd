// Where an ANSI caller's terminal draws: the cursor and the PC colour the
// kit's moves and colours give it (ESC [ H, A-D, J, m; CR, LF, BS), fed a
// byte at a time, so that a sequence split between two reads is read whole.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace fixture {

struct CallerCursor {
  int x = 1, y = 1, fg = 7;  // fg a PC foreground, 0-15
  std::string sequence;      // an escape sequence read in part

  // Takes one byte; true when it is a glyph, drawn at x, y in fg (given in
  // the out values), after which the cursor has moved on.
  bool Feed(char c, int& gx, int& gy, int& gfg) {
    if (!sequence.empty()) {
      sequence += c;
      if (sequence.size() == 2 && c != '[') sequence.clear();
      else if (sequence.size() > 2 && c >= 0x40 && c <= 0x7E) Act();
      return false;
    }
    switch (c) {
      case '\x1b': sequence.assign(1, c); return false;
      case '\r': x = 1; return false;
      case '\n': ++y; return false;
      case '\b': if (x > 1) --x; return false;
      default: break;
    }
    gx = x;
    gy = y;
    gfg = fg;
    if (x < 80) ++x;
    return true;
  }

 private:
  void Act() {
    static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::vector<int> p{0};
    for (std::size_t i = 2; i + 1 < sequence.size(); ++i) {
      if (sequence[i] == ';') p.push_back(0);
      else if (sequence[i] >= '0' && sequence[i] <= '9') p.back() = p.back() * 10 + (sequence[i] - '0');
    }
    const int n = std::max(p[0], 1);
    switch (sequence.back()) {
      case 'H': y = std::max(p[0], 1); x = p.size() > 1 ? std::max(p[1], 1) : 1; break;
      case 'A': y -= n; break;
      case 'B': y += n; break;
      case 'C': x += n; break;
      case 'D': x -= n; break;
      case 'J': x = y = 1; break;
      case 'm':
        for (int v : p) {
          if (v == 0) fg = 7;
          else if (v == 1) fg |= 8;
          else if (v >= 30 && v <= 37) fg = (fg & 8) | kPc[v - 30];
        }
        break;
      default: break;
    }
    sequence.clear();
  }
};

}  // namespace fixture
