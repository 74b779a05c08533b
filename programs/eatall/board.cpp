// The board and what is drawn on it: grid, surround and frame, the balls, the walls and the
// marker. Drawing a cell is changing its state, so the order of these steps is the game's.
#include <cmath>

#include "programs/eatall/cells.h"
#include "programs/eatall/game.h"

using namespace kabinet;

namespace eatall {

namespace {

constexpr int frame_light = 7, frame_corner = 10, marker_rim = 9, marker_colour = 10, marker_dot_colour = 4;

// Single pixels around a ball's or the marker's centre pixel.
struct Offset {
  int dx, dy;
};
constexpr Offset ball_highlight[] = {{-3, -4}, {-4, -4}, {-5, -3}, {-3, -3}, {-4, -3}, {-2, -4}};
constexpr Offset ball_shadow[] = {{6, 4}, {7, 3}, {8, 3}, {5, 5}, {4, 5}, {8, 2}};
constexpr Offset marker_dots[] = {{-4, 0}, {-4, -1}, {-3, -2}, {-1, -3}, {0, -3},
                                  {1, -3}, {2, -3},  {-4, 1},  {-3, 2},  {-2, 3}};

int random_below(int count) { return static_cast<int>(std::floor(rnd() * count)); }

// Four lines a side, each one pixel further out and longer: the left in the foreground colour,
// the right black, top and bottom light grey, then the four corners' diagonals.
void draw_frame() {
  for (int k = 0; k < 4; ++k) line(97 - k, 20 - k, 97 - k, 320 + k);
  for (int k = 0; k < 4; ++k) line(561 + k, 20 - k, 561 + k, 320 + k, 0);
  for (int k = 0; k < 4; ++k) line(98 - k, 19 - k, 560 + k, 19 - k, frame_light);
  for (int k = 0; k < 4; ++k) line(98 - k, 321 + k, 560 + k, 321 + k, frame_light);
  line(98, 20, 95, 17, frame_corner);
  line(98, 320, 95, 323, frame_corner);
  line(560, 320, 563, 323, frame_corner);
  line(560, 20, 563, 17, frame_corner);
}

}  // namespace

// The screen has just been cleared. The loops run to 15 as the grid's lines do: the horizontal
// lines and the dots of rows 12 to 15 fall below the screen and draw nothing.
void draw_board() {
  paint(2, 2, free_colour, free_colour);
  for (int i = 1; i <= 15; ++i) {
    line(33 * i + 65, 20, 33 * i + 65, 320, grid_colour);
    line(98, 30 * i - 10, 560, 30 * i - 10, grid_colour);
  }
  paint(2, 2, surround_colour, grid_colour);
  for (int i = 1; i <= 15; ++i)
    for (int j = 1; j <= 15; ++j) pset(33 * i + 65, 30 * j - 10, dot_colour);
  draw_frame();
}

// Cells are not tested for repeats: two balls may share a cell, and a ball may land on the start
// cell or under a wall.
void place_balls() {
  for (int i = 1; i <= game.ball_quota; ++i) {
    const int column = random_below(board_columns);
    const int row = random_below(board_rows);
    game.ball_table.at(i) = Cell{static_cast<int16_t>(column), static_cast<int16_t>(row)};
  }
  for (int j = 1; j <= game.ball_quota; ++j) draw_ball(game.ball_table.at(j));
}

// The outline is 9 to 14, rounded half to even, the fill eight below it (1 to 6); a highlight in
// the outline colour at the upper left, a shadow in black at the lower right.
void draw_ball(Cell cell) {
  const int outline = whole_number(rnd() * 5 + 9);
  const Point centre = probe_point(cell.column, cell.row);
  circle(centre.x, centre.y, 10, outline);
  paint(centre.x, centre.y, outline - 8, outline);
  const Point at = search_point(cell.column, cell.row);
  for (const Offset pixel : ball_highlight) pset(at.x + pixel.dx, at.y + pixel.dy, outline);
  for (const Offset pixel : ball_shadow) pset(at.x + pixel.dx, at.y + pixel.dy, wall_colour);
}

// Each wall fills its whole cell up to the grid lines, a ball in it included.
void place_walls() {
  for (int i = 1; i <= game.wall_count; ++i) {
    const int column = random_below(board_columns);
    const int row = random_below(board_rows);
    game.wall_table.at(i) = Cell{static_cast<int16_t>(column), static_cast<int16_t>(row)};
  }
  for (int j = 1; j <= game.wall_count; ++j) {
    const Point at = probe_point(game.wall_table.at(j).column, game.wall_table.at(j).row);
    paint(at.x, at.y, wall_colour, grid_colour);
  }
}

void draw_start_marker() {
  game.player_col = 0;
  game.player_row = 0;
  fill_interior(0, 0, wall_colour);
  const Point centre = probe_point(0, 0);
  circle(centre.x, centre.y, 5, surround_colour);
  paint(centre.x, centre.y, marker_colour, surround_colour);
}

void draw_player(int column, int row) {
  const Point centre = search_point(column, row);
  circle(centre.x, centre.y, 5, marker_rim);
  paint(centre.x, centre.y, marker_colour, marker_rim);
  for (const Offset pixel : marker_dots) pset(centre.x + pixel.dx, centre.y + pixel.dy, marker_dot_colour);
}

void fill_interior(int column, int row, int colour) {
  const Box box = interior(column, row);
  line(box.x1, box.y1, box.x2, box.y2, colour, Line_form::filled_box);
}

}  // namespace eatall
