// magicsq: the magic square of an odd side up to 19, built by the Siamese method and drawn as a
// ruled grid of numbers in the title font, with the surroundings painted.
#include "runtime/kabinet.h"

using namespace kabinet;

namespace {

struct {
  int side = 0;  // N, as typed, rounded to a whole number
  // Column positions X = 4c + 1 count 8-pixel character widths, four a cell; rows r from 1.
  Array<int16_t> grid;
  int column = 0, row = 1;  // the current cell (c, r)
} square;

int16_t& cell(int column, int row) { return square.grid.at(4 * column + 1, row); }

void ask_side() {
  fill_glyph_table();
  screen(9);
  color(13);
  Fields line{input_line("Введите длину стороны квадрата (не больше 19, нечетное число): "_t)};
  square.side = whole_number(static_cast<float>(next_number_field(line)));
  if (square.side % 2 == 0 || square.side > 19) end_program();
}

void set_up_grid() {
  square.grid = Array<int16_t>(4 * square.side, square.side + 2);
  square.column = (square.side - 1) / 2;
  square.row = 1;
  cls();
  color(10);
}

// Each number goes one up and one right of the last, wrapping round; when that cell is taken,
// directly below the last instead.
void fill_square() {
  const int n = square.side;
  for (int k = 1; k <= n * n; ++k) {
    draw_title(32 * square.column, 16 * square.row + 9, 10, 1, format_number(k), false);
    cell(square.column, square.row) = static_cast<int16_t>(k);
    const int up = square.row == 1 ? n : square.row - 1;
    const int right = square.column == n - 1 ? 0 : square.column + 1;
    if (cell(right, up) != 0) {
      square.row = square.row == n ? 1 : square.row + 1;
    } else {
      square.row = up;
      square.column = right;
    }
  }
}

void draw_grid() {
  const int n = square.side;
  color(13);
  for (int j = 0; j <= n; ++j) line(32 * j + 5, 14, 32 * j + 5, 16 * n + 14);
  for (int j = 0; j <= n; ++j) line(5, 16 * j + 14, 32 * n + 5, 16 * j + 14);
  paint(639, 349, 12, 13);
}

void wait_for_key() {
  while (inkey().empty()) {
  }
}

}  // namespace

void before_start(int argc, char** argv) {
  kabinet::read_command_line(
      argc, argv, "magicsq",
      "usage: magicsq\n"
      "  the magic square of an odd side up to 19, drawn as a ruled grid; no options but --help and --version\n");
}

void program() {
  ask_side();
  set_up_grid();
  fill_square();
  draw_grid();
  wait_for_key();
}
