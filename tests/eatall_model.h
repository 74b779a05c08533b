// eatall as the tests see it: a model of the game with a cell array, built from the rules of the
// deal, the move step and the levels, so that a whole run under the harness can be planned ahead
// and every snapshot compared with the picture the model's state gives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/pictures.h"

namespace kabinet::testing {

// The random generator: the seed is timer's value as a single-precision real, at the clock's tick.
struct Eatall_random {
  uint32_t state = 0;
  static Eatall_random at_clock(int hours, int minutes, int seconds, int hundredths);
  double next();
  int below(int count);  // floor(rnd x count)
};

enum class Move { up, down, right, left, other };

struct Spot {
  int column, row;
  friend bool operator==(Spot, Spot) = default;
};

struct Square {
  enum Look { free, wall, eaten, ball } look = free;  // wall: a random wall or the trail
  int outline = 0;                                    // a ball's outline colour, 9 to 14
};

struct Eatall_model {
  explicit Eatall_model(Eatall_random random);

  Eatall_random random;
  int wall_count = 0;
  int ball_quota = 3;
  int score = 100;
  int shown_score = 100;  // the status line's score: it is rewritten on a deal and on an eat
  std::array<std::array<Square, 10>, 14> board{};
  std::vector<Spot> dealt_balls, dealt_walls;  // the last deal's cells, in the order drawn
  int column = 0, row = 0;
  // The marker: the start marker of a fresh deal, drawn after a move, or hidden under black after
  // a key that left it in place.
  enum class Marker { start, shown, hidden } marker = Marker::start;
  enum class Phase { playing, flashing, game_over, run_over } phase = Phase::playing;
  int level() const { return ball_quota / 3; }
  int balls_left() const;
  bool on_start_cell() const { return column == 0 && row == 0; }

  // The outcome of one key of the move step: flashing when it ate the level's last ball.
  enum class Outcome { moved, refused, ate, cleared };
  Outcome press(Move move);
  // The flash is over: the next level is dealt, or the run ends after level 12.
  void next_level();
  void enter();  // on the start cell a free deal, else give up; GAME OVER when nothing is left
  void deal();
};

// What the screen shows for the model's state while it plays.
Picture board_picture(const Eatall_model& model);

// The keys that clear the level from the model's state (the last one eats the last ball), found
// by a search that gives up after a bounded number of steps; nothing when it found none.
std::optional<std::vector<Move>> clearing_moves(const Eatall_model& model);

// The harness's name of a key that the model plays.
std::string key_command(Move move);

}  // namespace kabinet::testing
