// eatall: a marker steered with the arrow keys eats the balls on a board of 14 by 10 cells; every
// cell it leaves becomes a wall, and each cleared level deals three more balls. Esc records the
// score in SCORIES.DAT. The steps are in game.h, by the part of the game they belong to.
#include "programs/eatall/game.h"

void before_start(int argc, char** argv) {
  kabinet::read_command_line(argc, argv, "eatall",
                             "usage: eatall\n"
                             "  eat the balls on the board without walling yourself in; Esc records the score in\n"
                             "  SCORIES.DAT, in the folder it runs in; no options but --help and --version\n");
}

void program() {
  eatall::start_game();
  eatall::deal_level();
  eatall::play_loop();
}
