// eatall: a marker steered with the arrow keys eats the balls on a board of 14 by 10 cells; every
// cell it leaves becomes a wall, and each cleared level deals three more balls. Esc records the
// score in SCORIES.DAT. The steps are in game.h, by the part of the game they belong to.
#include "programs/eatall/game.h"

void program() {
  eatall::start_game();
  eatall::deal_level();
  eatall::play_loop();
}
