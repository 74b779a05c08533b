// One key on the board: the marker moves into a free cell, eats a ball in the cell it is steered
// at and stays, or stays where anything else blocks it. Every decision reads the screen back.
#include "programs/eatall/cells.h"
#include "programs/eatall/game.h"

using namespace kabinet;

namespace eatall {

namespace {

// A cell off the board counts as the surround without being looked at: above columns 1 to 7 the
// status box covers the surround, and its colours would start an eat whose fills run over the
// box, the frame and the grid.
int probe(int column, int row) {
  if (!on_board(column, row)) return surround_colour;
  const Point at = probe_point(column, row);
  return point(at.x, at.y);
}

// The ball, up to the free grey around it, then the rest of the cell up to the grid lines.
void eat_ball(int column, int row) {
  const Point at = probe_point(column, row);
  paint(at.x, at.y, eaten_colour, free_colour);
  paint(at.x, at.y, eaten_colour, grid_colour);
}

// Column by column, each from the top; the marker's own cell reads free at this point.
bool any_ball_left() {
  for (int column = 0; column < board_columns; ++column)
    for (int row = 0; row < board_rows; ++row) {
      const Point at = search_point(column, row);
      if (ball_left_at(point(at.x, at.y))) {
        game.eat_state = 1;
        return true;
      }
    }
  return false;
}

bool is_arrow(const Text& key, uint8_t scan_code) { return key.size() == 2 && key[0] == 0 && key[1] == scan_code; }

}  // namespace

// Every block checks the marker's cell after its change, so a block whose key was not pressed
// checks the marker's own cell, which reads free, and changes nothing. A key that moves nothing
// leaves the marker hidden under its cell's trail until the next key clears the cell again.
Step_end move_step(const Text& key) {
  game.prev_col = game.player_col;
  game.prev_row = game.player_row;
  fill_interior(game.player_col, game.player_row, free_colour);
  for (const Direction_block& block : direction_blocks) {
    if (is_arrow(key, block.scan_code)) {
      game.player_col += block.column_change;
      game.player_row += block.row_change;
    }
    if (holds_ball(probe(game.player_col, game.player_row))) {
      eat_ball(game.player_col, game.player_row);
      if (game.eat_state != 2) {
        if (!any_ball_left()) return Step_end::cleared;
        game.eat_state = 2;
      }
    }
    if (!keeps_marker(probe(game.player_col, game.player_row))) {
      game.player_col -= block.column_change;
      game.player_row -= block.row_change;
    }
  }
  if (game.eat_state == 2) {
    game.score += 1;
    show_score();
  }
  game.eat_state = 0;
  draw_player(game.player_col, game.player_row);
  fill_interior(game.prev_col, game.prev_row, wall_colour);
  return Step_end::played;
}

}  // namespace eatall
