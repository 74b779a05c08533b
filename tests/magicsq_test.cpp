// magicsq under the harness: the squares read back from the picture cell by cell, the ruled grid
// and the fill around it, the sides that end at once, and the display at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "runtime/kabinet.h"
#include "tests/machine.h"
#include "tests/pictures.h"
#include "tests/script_run.h"

using namespace kabinet;
using kabinet::testing::Display;
using kabinet::testing::Picture;
using kabinet::testing::run_script;
using kabinet::testing::same_picture;

namespace {

// The inside of cell (c, r): between the lines x = 32c + 5 and 32c + 37, y = 16r - 2 and 16r + 14.
std::string cell_inside(const std::vector<uint8_t>& pixels, int c, int r) {
  std::string inside;
  for (int y = 16 * r - 1; y <= 16 * r + 13; ++y)
    for (int x = 32 * c + 6; x <= 32 * c + 36; ++x) inside.push_back(static_cast<char>(pixels[y * 640 + x]));
  return inside;
}

// What the inside of a cell holds for each number: the number in the title font, drawn in this
// process, at the pen (32c, 16r + 9) in colour 10.
const std::map<std::string, int>& numbers_by_picture() {
  static const std::map<std::string, int> numbers = [] {
    std::map<std::string, int> by_picture;
    const Adapter& machine = kabinet::testing::fresh_machine();
    screen(9);
    fill_glyph_table();
    for (int k = 0; k <= 361; ++k) {
      cls();
      if (k > 0) draw_title(0, 25, 10, 1, format_number(k), false);
      const auto& plane = machine.video.pixels;
      by_picture[cell_inside(std::vector<uint8_t>(&plane[0][0], &plane[0][0] + 640 * 350), 0, 1)] = k;
    }
    return by_picture;
  }();
  return numbers;
}

using Square = std::vector<std::vector<int>>;  // rows from the top, columns from the left

Square read_square(const std::vector<uint8_t>& pixels, int n) {
  Square square(n, std::vector<int>(n, -1));
  if (pixels.empty()) return square;
  for (int r = 1; r <= n; ++r)
    for (int c = 0; c < n; ++c) {
      const auto found = numbers_by_picture().find(cell_inside(pixels, c, r));
      if (found != numbers_by_picture().end()) square[r - 1][c] = found->second;
    }
  return square;
}

// Outside the outer frame light red, the lines light magenta, the cells black with the numbers.
Picture square_picture(const Square& square) {
  const int n = static_cast<int>(square.size());
  Picture picture;
  picture.fill(0, 0, 639, 349, 12);
  picture.fill(5, 14, 32 * n + 5, 16 * n + 14, 0);
  for (int j = 0; j <= n; ++j) {
    picture.fill(32 * j + 5, 14, 32 * j + 5, 16 * n + 14, 13);
    picture.fill(5, 16 * j + 14, 32 * n + 5, 16 * j + 14, 13);
  }
  const Adapter& machine = kabinet::testing::fresh_machine();
  screen(9);
  fill_glyph_table();
  for (int r = 1; r <= n; ++r)
    for (int c = 0; c < n; ++c)
      if (square[r - 1][c] > 0) draw_title(32 * c, 16 * r + 9, 10, 1, format_number(square[r - 1][c]), false);
  for (int y = 15; y < 16 * n + 14; ++y)
    for (int x = 6; x < 32 * n + 5; ++x)
      if (x % 32 != 5 && y % 16 != 14) picture.at(x, y) = machine.video.pixels[y][x];
  return picture;
}

void expect_magic(const Square& square) {
  const int n = static_cast<int>(square.size());
  std::set<int> numbers;
  for (const auto& row : square) numbers.insert(row.begin(), row.end());
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(n * n));
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), n * n);
  const int sum = n * (n * n + 1) / 2;
  int diagonal = 0, antidiagonal = 0;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(std::accumulate(square[i].begin(), square[i].end(), 0), sum) << "row " << i + 1;
    int column = 0;
    for (int r = 0; r < n; ++r) column += square[r][i];
    EXPECT_EQ(column, sum) << "column " << i;
    diagonal += square[i][i];
    antidiagonal += square[i][n - 1 - i];
  }
  EXPECT_EQ(diagonal, sum);
  EXPECT_EQ(antidiagonal, sum);
  EXPECT_EQ(square[0][(n - 1) / 2], 1);  // 1 is placed first, in the middle of the top row
}

TEST(Magicsq, DrawsTheSquareInItsRuledGridWithTheSurroundingsPainted) {
  const struct {
    const char* typed;
    int side;
    std::vector<int> top_row;  // where known
  } cases[] = {{"1", 1, {1}}, {"3", 3, {8, 1, 6}}, {"5", 5, {17, 24, 1, 8, 15}}, {"19", 19, {}}, {"3.4", 3, {8, 1, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto run =
        run_script("magicsq", std::string("type ") + c.typed + "\nkey Enter\nsnap square\ntype x\nended\nsnap end\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const Square square = read_square(run.pixels("square"), c.side);
    expect_magic(square);
    if (!c.top_row.empty()) {
      EXPECT_EQ(square[0], c.top_row);
    }
    if (c.side == 3) {
      EXPECT_EQ(square, (Square{{8, 1, 6}, {3, 5, 7}, {4, 9, 2}}));
    }
    EXPECT_TRUE(same_picture(run.pixels("square"), square_picture(square)));
    // Read as words, the square is every number in green, row by row, the grid through its blanks.
    std::vector<std::string> numbers;
    for (const std::string& line : run.words("square")) {
      int colour = -1, used = 0;
      EXPECT_EQ(std::sscanf(line.c_str(), "%*d %*d %*d %*d %d %n", &colour, &used), 1) << line;
      numbers.push_back(std::to_string(colour) + " " + line.substr(static_cast<std::size_t>(used)));
    }
    std::vector<std::string> expected;
    for (const auto& row : square)
      for (int number : row) expected.push_back("10 " + std::to_string(number));
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(run.text("end").at(0), std::string(80, ' '));  // back in text mode, cleared
  }
}

TEST(Magicsq, StartedInTheGraphicsModeLeavesTheSquare) {
  const auto run = run_script("magicsq", "type 3\nkey Enter\nkey Enter\nended\nsnap end\n", Display::graphics);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(same_picture(run.pixels("end"), square_picture({{8, 1, 6}, {3, 5, 7}, {4, 9, 2}})));
}

TEST(Magicsq, AnEvenSideOrOneAbove19EndsRightAfterEnter) {
  for (const char* typed : {"2", "21", "0", "side", "2.5", "-4"}) {
    SCOPED_TRACE(typed);
    const auto run = run_script("magicsq", std::string("type ") + typed + "\nkey Enter\nended\n");
    EXPECT_EQ(run.status, 0) << run.errors;
  }
}

TEST(Magicsq, ANegativeOddSideEndsWithSubscriptOutOfRange) {
  const auto run = run_script("magicsq", "type -3\nkey Enter\nended\n");
  EXPECT_EQ(run.status, 9) << run.errors;
}

}  // namespace
