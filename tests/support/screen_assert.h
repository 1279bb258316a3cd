// Assertions on the local screen.
#pragma once

#include <cstdint>
#include <string>

#include "kit/core/console.h"

namespace screen {

// The characters of screen row y (1-based), columns from..to (1-based).
inline std::string RowText(int y, int from = 1, int to = kScreenCols) {
  std::string s;
  for (int x = from; x <= to; ++x) s += static_cast<char>(*console::CellAt(x - 1, y - 1));
  return s;
}

// The attribute of cell (x, y), 1-based.
inline std::uint8_t AttrAt(int x, int y) { return console::CellAt(x - 1, y - 1)[1]; }
inline char CharAt(int x, int y) { return static_cast<char>(console::CellAt(x - 1, y - 1)[0]); }

}  // namespace screen
