// coins: the Tower of Hanoi shown one move a key press. Coin 1 is the smallest; a coin's number
// is its size and its colour. Coins stand on three pegs, 0 (left) to 2 (right).
#include <cmath>

#include "runtime/kabinet.h"

using namespace kabinet;

namespace {

constexpr int escape = 27;

struct Coin {
  double peg;        // 0, 1 or 2; every coin starts on peg 0
  double countdown;  // coins 2 and up: the steps until the coin's next move
};

struct {
  int count = 0;  // N, as typed, rounded to a whole number
  Array<Coin> coins;
  bool count_is_odd = false;
  double height[3] = {};  // the coins already drawn on each peg in this picture
} game;

Coin& coin(int number, Where where = Where::current()) { return game.coins.at(number, where); }

// Waits for a key: inkey again and again until it gives one.
Text wait_for_key() {
  Text key;
  while ((key = inkey()).empty()) {
  }
  return key;
}

void ask_count() {
  screen(9);
  cls();
  color(11);
  Fields line{input_line("Введите кол-во кружков: "_t)};
  game.count = whole_number(static_cast<float>(next_number_field(line)));
}

void set_up_coins() {
  game.coins = Array<Coin>(game.count);
  for (int j = 2; j <= game.count; ++j) coin(j).countdown = std::pow(2.0, j - 1) - 1;
  cls();
  color(10);
  print({space(35), "Нажмите ENTER."_t});
  game.count_is_odd = game.count % 2 != 0;
}

// The whole screen black, then the coins from the largest down, each on top of its peg's stack.
void draw_picture() {
  line(0, 0, 640, 480, 0, Line_form::filled_box);
  for (double& height : game.height) height = 0;
  for (int l = game.count; l >= 1; --l) {
    const int peg = static_cast<int>(coin(l).peg);
    const double h = ++game.height[peg];
    line(150 * (peg + 1) + 10 * l, 280 - 15 * h, 150 * (peg + 1) - 10 * l, 266 - 15 * h, l, Line_form::filled_box);
  }
}

// Forward is one peg to the right, from peg 2 round to peg 0; backward the other way.
void move_coin(int number, bool forward) {
  Coin& moving = coin(number);
  moving.peg = forward ? (moving.peg == 2 ? 0 : moving.peg + 1) : (moving.peg == 0 ? 2 : moving.peg - 1);
}

// Odd steps move coin 1; even steps the coin whose countdown has run out.
void make_step(double step) {
  if (std::fmod(step, 2) == 1) {
    move_coin(1, !game.count_is_odd);
    return;
  }
  for (int j = 2; j <= game.count; ++j) {
    if (coin(j).countdown != 0) continue;
    coin(j).countdown = std::pow(2.0, j);
    move_coin(j, (game.count - j) % 2 != 0);
  }
}

void run_steps() {
  const double steps = std::pow(2.0, game.count);
  for (double step = 1; step <= steps; ++step) {
    if (wait_for_key() == chr(escape)) end_program();
    draw_picture();
    make_step(step);
    for (int j = 2; j <= game.count; ++j) coin(j).countdown -= 1;
  }
}

void show_finish() {
  color(13);
  print({space(33), "Завершено!"_t});
  wait_for_key();
}

}  // namespace

void before_start(int argc, char** argv) {
  kabinet::read_command_line(argc, argv, "coins",
                             "usage: coins\n"
                             "  the Tower of Hanoi shown one move a key press; no options but --help and --version\n");
}

void program() {
  ask_count();
  set_up_coins();
  run_steps();
  show_finish();
}
