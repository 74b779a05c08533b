// The board's geometry and what a colour read back from it means. The game keeps no cell array:
// a cell is what the screen shows at its probe point, so these are the rules by which it reads
// its own screen.
#pragma once

#include <cstdint>

namespace eatall {

inline constexpr int board_columns = 14, board_rows = 10;

inline constexpr int wall_colour = 0;  // a random wall, or the trail the marker leaves
inline constexpr int grid_colour = 2;
inline constexpr int free_colour = 8;       // an empty cell
inline constexpr int surround_colour = 12;  // the area around the board
inline constexpr int eaten_colour = 13;     // a cell whose ball was eaten
inline constexpr int dot_colour = 14;

struct Point {
  double x, y;
};

// Half a pixel right of and below the cell's centre: the canvas rounds halves to even, so the
// probe of an even column reads x = 33c + 116, of an odd column 33c + 117, and always y = 30r + 36.
// Balls and walls are drawn from it too.
constexpr Point probe_point(int column, int row) { return {33.0 * column + 116.5, 30.0 * row + 36.5}; }

// The board search reads the centre pixel itself (x = 33c + 116 in every column), the marker is
// drawn around it.
constexpr Point search_point(int column, int row) { return {33.0 * column + 116, 30.0 * row + 36}; }

// The pixels of a cell inside its grid lines, 32 by 29.
struct Box {
  int x1, y1, x2, y2;
};
constexpr Box interior(int column, int row) {
  return {33 * column + 99, 30 * row + 21, 33 * column + 130, 30 * row + 49};
}

constexpr bool on_board(int column, int row) {
  return column >= 0 && column < board_columns && row >= 0 && row < board_rows;
}

// The eat check of a move: every colour that is not one of the board's own is a ball's fill.
constexpr bool holds_ball(int colour) {
  return colour != wall_colour && colour != free_colour && colour != surround_colour && colour != eaten_colour;
}

// The undo check: only a free cell keeps the marker that moved into it.
constexpr bool keeps_marker(int colour) { return colour == free_colour; }

// The board search: a cell counts as holding a ball unless it is free, a wall or eaten (the search
// never reads the surround).
constexpr bool ball_left_at(int colour) {
  return colour != free_colour && colour != wall_colour && colour != eaten_colour;
}

// The move step's four blocks, always all four and in this order: an arrow key (byte 0 and the
// scan code) and the change of the marker's cell it asks for.
struct Direction_block {
  uint8_t scan_code;
  int column_change, row_change;
};
inline constexpr Direction_block direction_blocks[4] = {{'H', 0, -1}, {'P', 0, 1}, {'M', 1, 0}, {'K', -1, 0}};

}  // namespace eatall
