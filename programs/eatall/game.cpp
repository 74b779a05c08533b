// The run: its start, the dealing of a level and the key loop that ends it.
#include "programs/eatall/game.h"

#include <cmath>

using namespace kabinet;

namespace eatall {

Game game;

namespace {

constexpr int enter = 13, escape = 27;

}  // namespace

// The wall count is the run's first random value and stays for the whole run.
void start_game() {
  randomize(timer());
  game.score = 100;
  game.ball_quota = 3;
  game.wall_count = static_cast<int>(std::floor(rnd() * 5 + 3));
  game.wall_table = Array<Cell>(game.wall_count);
  screen(9);
}

// The random values come in this order: each ball's column and row, each ball's colour, each
// wall's column and row. Walls come after the balls and may cover them.
void deal_level() {
  color(15);
  cls();
  draw_board();
  place_balls();
  place_walls();
  draw_status_line();
  draw_start_marker();
}

// Enter on the start cell deals the level again for free: the start cell turns into a wall as
// soon as the marker leaves it, so the marker stands there only before its first move.
void play_loop() {
  for (;;) {
    game.key_text = inkey();
    if (game.key_text == chr(enter)) {
      if (game.player_col != 0 || game.player_row != 0) give_up();
      if (continue_check() == After_enter::game_over) game_over();
      deal_level();
    } else if (game.key_text == chr(escape)) {
      record_score();
    } else if (!game.key_text.empty() && move_step(game.key_text) == Step_end::cleared) {
      if (level_done() == After_level::last_level) end_program();
      deal_level();
    }
  }
}

void wait_for_key() {
  game.key_text = Text();
  while (game.key_text.empty()) game.key_text = inkey();
}

}  // namespace eatall
