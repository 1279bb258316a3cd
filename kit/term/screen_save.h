// Saving a region of the local screen and putting it back, with the cursor,
// the colour and the status bar as they were.
//
// Only the local screen is saved; the caller's screen is neither touched nor
// redrawn. A save is one block: an 8-byte header, then the cells row by row.
#pragma once

#include <cstdint>
#include <vector>

// Header offsets of a save; the cells (character, attribute) follow at 8.
namespace screen_save {
constexpr std::size_t kLeft = 0;      // left column, from 1
constexpr std::size_t kTop = 1;       // top row, from 1
constexpr std::size_t kCursorX = 2;   // WhereX when saved
constexpr std::size_t kCursorY = 3;   // WhereY when saved
constexpr std::size_t kWidth = 4;     // cells a row
constexpr std::size_t kHeight = 5;    // rows
constexpr std::size_t kAttr = 6;      // RemoteAttr when saved
constexpr std::size_t kPage = 7;      // status-bar page showing when saved
constexpr std::size_t kHeaderSize = 8;
}  // namespace screen_save

// Owned by the caller of SaveScreenRegion until RestoreScreenRegion frees it.
// Empty when the memory for it could not be had.
using ScreenSave = std::vector<std::uint8_t>;

// Copies the region of width x height cells whose top left cell is (left,
// top), 1-based; a region reaching past the screen is cut at its edge.
ScreenSave SaveScreenRegion(std::uint8_t left, std::uint8_t top, std::uint8_t width,
                            std::uint8_t height);

// Puts the cells, cursor and colour back and frees the save; a save of the
// whole screen also brings back the status-bar page. An empty or damaged
// save restores nothing.
void RestoreScreenRegion(ScreenSave&& save);
