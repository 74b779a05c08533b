// Levels and points: the status line, the level-complete flash, giving up and GAME OVER.
#include "programs/eatall/game.h"

using namespace kabinet;

namespace eatall {

namespace {

constexpr int status_colour = 10, box_dark = 5, box_light = 13;

double level() { return game.ball_quota / 3.0; }

// Printed after the level text and left of it: a three-digit score puts "|" on column 32, over
// the level text's second leading blank, a four-digit one on column 33.
void print_score() {
  locate(1, 20);
  print({" Очки :"_t, game.score, "|"_t});
}

}  // namespace

void draw_status_line() {
  color(status_colour);
  locate(1, 31);
  print({"   Уровень: "_t, level()});
  print_score();
  line(151, 0, 151, 15, box_dark);
  line(150, 0, 150, 15, box_dark);
  line(361, 0, 361, 15, box_light);
  line(360, 0, 360, 15, box_light);
  line(151, 15, 360, 15, box_light);
  line(151, 0, 360, 0, box_dark);
}

// The score's cells cover the box's top line: it is drawn again, and the bottom line with it.
void show_score() {
  print_score();
  line(151, 15, 360, 15, box_light);
  line(151, 0, 360, 0, box_dark);
}

// The status line is not rewritten: the next level's shows the new values. With every ball eaten
// no cyan is left on the screen, so each fill of the flash covers the whole screen: white, light
// red, red, black.
After_level level_done() {
  game.ball_quota += 3;
  game.score += 15;
  constexpr struct {
    int colour, border;
    double seconds;
  } flash[] = {{15, 3, 0.06}, {12, 3, 0.08}, {4, 7, 0.04}, {0, 7, 0.02}};
  for (const auto& fill : flash) {
    paint(200, 170, fill.colour, fill.border);
    delay(fill.seconds);
  }
  return game.ball_quota >= last_quota ? After_level::last_level : After_level::next_level;
}

void give_up() {
  game.ball_quota -= 3;
  game.score -= 50;
}

After_enter continue_check() {
  return game.ball_quota > 0 && game.score > 0 ? After_enter::deal_again : After_enter::game_over;
}

// Eight copies of the ten characters fill a row: rows 1 to 22.
void game_over() {
  cls();
  color(12);
  for (int copy = 0; copy < 176; ++copy) print({"GAME OVER "_t}, stay);
  locate(10, 31);
  color(13);
  print({"GAME OVER"_t});
  wait_for_key();
  end_program();
}

}  // namespace eatall
