#include "tests/eatall_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

#include "runtime/kabinet.h"
#include "tests/machine.h"

namespace kabinet::testing {
namespace {

constexpr int columns = 14, rows = 10;

struct Step {
  int column, row;
};
// Up, down, right, left, and a key that is no arrow, in the order of Move.
constexpr Step step_of(Move move) {
  constexpr Step steps[] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}, {0, 0}};
  return steps[static_cast<int>(move)];
}
constexpr Move arrows[] = {Move::up, Move::down, Move::right, Move::left};

bool on_board(int column, int row) { return column >= 0 && column < columns && row >= 0 && row < rows; }

// The inside of a cell, between its grid lines.
constexpr int inside_width = 32, inside_height = 29;
int inside_left(int column) { return 33 * column + 99; }
int inside_top(int row) { return 30 * row + 21; }

using Stamp = std::vector<uint8_t>;  // the inside of one cell, row by row

// The drawn things whose outlines are the canvas's ellipses, drawn in this process by the rules
// of a ball (on an even and an odd column, whose probe points round differently) and of the two
// markers, and kept as the pixels of a cell's inside.
struct Stamps {
  std::array<std::array<Stamp, 2>, 15> ball;  // by outline colour and column parity
  Stamp marker, start_marker;
};

Stamp inside_of(const Adapter& machine, int column) {
  Stamp stamp;
  for (int y = inside_top(0); y < inside_top(0) + inside_height; ++y)
    for (int x = inside_left(column); x < inside_left(column) + inside_width; ++x)
      stamp.push_back(machine.video.pixels[y][x]);
  return stamp;
}

void fill_inside(int column, int colour) {
  line(inside_left(column), inside_top(0), inside_left(column) + inside_width - 1, inside_top(0) + inside_height - 1,
       colour, Line_form::filled_box);
}

const Stamps& stamps() {
  static const Stamps drawn = [] {
    Stamps stamps;
    const Adapter& machine = fresh_canvas();
    for (int outline = 9; outline <= 14; ++outline)
      for (int column = 0; column < 2; ++column) {
        cls();
        fill_inside(column, 8);
        const double x = 33 * column + 116.5, y = 36.5;
        circle(x, y, 10, outline);
        paint(x, y, outline - 8, outline);
        const int cx = 33 * column + 116, cy = 36;
        for (const auto [dx, dy] :
             std::initializer_list<Step>{{-3, -4}, {-4, -4}, {-5, -3}, {-3, -3}, {-4, -3}, {-2, -4}})
          pset(cx + dx, cy + dy, outline);
        for (const auto [dx, dy] : std::initializer_list<Step>{{6, 4}, {7, 3}, {8, 3}, {5, 5}, {4, 5}, {8, 2}})
          pset(cx + dx, cy + dy, 0);
        stamps.ball[outline][column] = inside_of(machine, column);
      }
    cls();
    fill_inside(0, 8);
    circle(116, 36, 5, 9);
    paint(116, 36, 10, 9);
    for (const auto [dx, dy] : std::initializer_list<Step>{
             {-4, 0}, {-4, -1}, {-3, -2}, {-1, -3}, {0, -3}, {1, -3}, {2, -3}, {-4, 1}, {-3, 2}, {-2, 3}})
      pset(116 + dx, 36 + dy, 4);
    stamps.marker = inside_of(machine, 0);
    cls();
    fill_inside(0, 0);
    circle(116.5, 36.5, 5, 12);
    paint(116.5, 36.5, 10, 12);
    stamps.start_marker = inside_of(machine, 0);
    return stamps;
  }();
  return drawn;
}

void put_stamp(Picture& picture, int column, int row, const Stamp& stamp) {
  for (int y = 0; y < inside_height; ++y)
    for (int x = 0; x < inside_width; ++x)
      picture.at(inside_left(column) + x, inside_top(row) + y) = stamp[y * inside_width + x];
}

void fill_cell(Picture& picture, int column, int row, uint8_t colour) {
  picture.fill(inside_left(column), inside_top(row), inside_left(column) + inside_width - 1,
               inside_top(row) + inside_height - 1, colour);
}

// A number as print shows it: its sign place, the digits, a blank.
std::string printed(int number) { return (number < 0 ? "-" : " ") + std::to_string(std::abs(number)) + " "; }

// The board's search for a clearing walk: cells free, blocked or holding a ball, by column and row.
class Clearing_search {
 public:
  explicit Clearing_search(const Eatall_model& model) {
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) {
        const Square::Look look = model.board[c][r].look;
        cells_[c][r] = look == Square::free ? free : look == Square::ball ? ball : blocked;
        balls_ += look == Square::ball;
      }
  }

  std::optional<std::vector<Move>> from(int column, int row) {
    if (balls_ == 0 || !walk(column, row)) return std::nullopt;
    return moves_;
  }

 private:
  enum Kind : uint8_t { free, blocked, ball };
  static constexpr int step_bound = 20000;

  // Eating never hurts, since a ball's cell blocks anyway: every ball next to the marker is eaten
  // before it walks on; the walk then tries the free cells next to it, those beside balls first.
  bool walk(int column, int row) {
    if (++steps_ > step_bound) return false;
    const Kind own = cells_[column][row];
    const std::size_t moves_before = moves_.size();
    std::vector<Spot> eaten;
    cells_[column][row] = blocked;
    for (const Move move : arrows) {
      const Step d = step_of(move);
      const int c = column + d.column, r = row + d.row;
      if (!on_board(c, r) || cells_[c][r] != ball) continue;
      cells_[c][r] = blocked;
      eaten.push_back({c, r});
      moves_.push_back(move);
      if (--balls_ == 0) return true;
    }
    if (every_ball_reachable(column, row)) {
      struct Choice {
        Move move;
        int balls_beside, ways_on;
      };
      std::vector<Choice> choices;
      for (const Move move : arrows) {
        const Step d = step_of(move);
        const int c = column + d.column, r = row + d.row;
        if (on_board(c, r) && cells_[c][r] == free) choices.push_back({move, around(c, r, ball), around(c, r, free)});
      }
      std::stable_sort(choices.begin(), choices.end(), [](const Choice& a, const Choice& b) {
        return a.balls_beside != b.balls_beside ? a.balls_beside > b.balls_beside : a.ways_on < b.ways_on;
      });
      for (const Choice& choice : choices) {
        const Step d = step_of(choice.move);
        moves_.push_back(choice.move);
        if (walk(column + d.column, row + d.row)) return true;
        moves_.pop_back();
      }
    }
    for (const Spot cell : eaten) cells_[cell.column][cell.row] = ball;
    balls_ += static_cast<int>(eaten.size());
    moves_.resize(moves_before);
    cells_[column][row] = own;
    return false;
  }

  int around(int column, int row, Kind kind) const {
    int count = 0;
    for (const Move move : arrows) {
      const Step d = step_of(move);
      count += on_board(column + d.column, row + d.row) && cells_[column + d.column][row + d.row] == kind;
    }
    return count;
  }

  // Every ball left has a free cell beside it that the marker can still walk to.
  bool every_ball_reachable(int column, int row) const {
    bool reached[columns][rows] = {};
    std::vector<Spot> queue{{column, row}};
    reached[column][row] = true;
    for (std::size_t next = 0; next < queue.size(); ++next)
      for (const Move move : arrows) {
        const Step d = step_of(move);
        const int c = queue[next].column + d.column, r = queue[next].row + d.row;
        if (on_board(c, r) && !reached[c][r] && cells_[c][r] == free) {
          reached[c][r] = true;
          queue.push_back({c, r});
        }
      }
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) {
        if (cells_[c][r] != ball) continue;
        bool beside = false;
        for (const Move move : arrows) {
          const Step d = step_of(move);
          beside = beside || (on_board(c + d.column, r + d.row) && reached[c + d.column][r + d.row]);
        }
        if (!beside) return false;
      }
    return true;
  }

  Kind cells_[columns][rows];
  int balls_ = 0;
  int steps_ = 0;
  std::vector<Move> moves_;
};

}  // namespace

Eatall_random Eatall_random::at_clock(int hours, int minutes, int seconds, int hundredths) {
  // The clock counts 1193180 / 65536 ticks a second; timer is the tick count times its period.
  const uint64_t hundredths_of_day = ((hours * 60ull + minutes) * 60 + seconds) * 100 + hundredths;
  const uint64_t ticks = hundredths_of_day * 1'193'180 / 6'553'600;
  const float seed = static_cast<float>(static_cast<double>(ticks) * 0.054925493219799);
  Eatall_random random;
  std::memcpy(&random.state, &seed, sizeof seed);
  return random;
}

double Eatall_random::next() {
  state = state * 134775813u + 1u;
  return static_cast<double>(state >> 1) / 2147483648.0;
}

int Eatall_random::below(int count) { return static_cast<int>(std::floor(next() * count)); }

Eatall_model::Eatall_model(Eatall_random seeded) : random(seeded) {
  wall_count = static_cast<int>(std::floor(random.next() * 5 + 3));
  deal();
}

void Eatall_model::deal() {
  for (auto& cells : board) cells.fill(Square{});
  dealt_balls.resize(ball_quota);
  dealt_walls.resize(wall_count);
  for (Spot& ball : dealt_balls) {
    ball.column = random.below(columns);
    ball.row = random.below(rows);
  }
  for (const Spot ball : dealt_balls)  // a later ball in the same cell is drawn over the earlier one
    board[ball.column][ball.row] = {Square::ball, static_cast<int>(std::nearbyint(random.next() * 5 + 9))};
  for (Spot& wall : dealt_walls) {
    wall.column = random.below(columns);
    wall.row = random.below(rows);
  }
  // A wall is a fill bounded by the grid's green, which starts on the ball's fill: a ball filled
  // in that green (outline 10) stops it at once and stays.
  for (const Spot wall : dealt_walls)
    if (board[wall.column][wall.row].outline != 10) board[wall.column][wall.row] = {Square::wall, 0};
  board[0][0] = {};  // the start marker's black cell covers whatever was dealt there
  column = row = 0;
  marker = Marker::start;
  shown_score = score;
  phase = Phase::playing;
}

int Eatall_model::balls_left() const {
  int count = 0;
  for (const auto& cells : board)
    for (const Square& square : cells) count += square.look == Square::ball;
  return count;
}

Eatall_model::Outcome Eatall_model::press(Move move) {
  if (phase != Phase::playing) throw std::logic_error("a key for the board while it is not in play");
  const Step d = step_of(move);
  const int c = column + d.column, r = row + d.row;
  const Square::Look look = move == Move::other || !on_board(c, r) ? Square::wall : board[c][r].look;
  if (look == Square::free) {
    board[column][row] = {Square::wall, 0};  // the trail
    column = c;
    row = r;
    marker = Marker::shown;
    return Outcome::moved;
  }
  marker = Marker::hidden;
  if (look != Square::ball) return Outcome::refused;
  board[c][r] = {Square::eaten, 0};
  if (balls_left() == 0) {
    ball_quota += 3;
    score += 15;
    phase = Phase::flashing;
    return Outcome::cleared;
  }
  shown_score = ++score;
  return Outcome::ate;
}

void Eatall_model::next_level() {
  if (ball_quota >= 39)
    phase = Phase::run_over;
  else
    deal();
}

void Eatall_model::enter() {
  if (!on_start_cell()) {
    ball_quota -= 3;
    score -= 50;
  }
  if (ball_quota > 0 && score > 0)
    deal();
  else
    phase = Phase::game_over;
}

Picture board_picture(const Eatall_model& model) {
  Picture picture;
  picture.fill(0, 0, 639, 349, 12);
  picture.fill(98, 20, 560, 320, 8);
  for (int k = 0; k <= 14; ++k) picture.fill(98 + 33 * k, 20, 98 + 33 * k, 320, 2);
  for (int k = 0; k <= 10; ++k) picture.fill(98, 20 + 30 * k, 560, 20 + 30 * k, 2);
  for (int k = 0; k <= 14; ++k)
    for (int j = 0; j <= 10; ++j) picture.at(98 + 33 * k, 20 + 30 * j) = 14;
  // The bevel: white left, black right, light grey top and bottom, light green corners.
  for (int k = 0; k < 4; ++k) {
    picture.fill(97 - k, 20 - k, 97 - k, 320 + k, 15);
    picture.fill(561 + k, 20 - k, 561 + k, 320 + k, 0);
    picture.fill(98 - k, 19 - k, 560 + k, 19 - k, 7);
    picture.fill(98 - k, 321 + k, 560 + k, 321 + k, 7);
    picture.at(98 - k, 20 - k) = picture.at(98 - k, 320 + k) = 10;
    picture.at(560 + k, 320 + k) = picture.at(560 + k, 20 - k) = 10;
  }
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      const Square& square = model.board[c][r];
      if (square.look == Square::wall) fill_cell(picture, c, r, 0);
      if (square.look == Square::eaten) fill_cell(picture, c, r, 13);
      if (square.look == Square::ball) put_stamp(picture, c, r, stamps().ball[square.outline][c % 2]);
    }
  switch (model.marker) {
    case Eatall_model::Marker::start:
      put_stamp(picture, 0, 0, stamps().start_marker);
      break;
    case Eatall_model::Marker::shown:
      put_stamp(picture, model.column, model.row, stamps().marker);
      break;
    case Eatall_model::Marker::hidden:
      fill_cell(picture, model.column, model.row, 0);
      break;
  }
  // The status line: the level text, then the score printed over its start; then its box.
  picture.text(1, 31, "   Уровень: " + printed(model.level()), 10);
  picture.text(1, 20, " Очки :" + printed(model.shown_score) + "|", 10);
  picture.fill(150, 0, 151, 15, 5);
  picture.fill(360, 0, 361, 15, 13);
  picture.fill(151, 15, 360, 15, 13);
  picture.fill(151, 0, 360, 0, 5);
  return picture;
}

std::optional<std::vector<Move>> clearing_moves(const Eatall_model& model) {
  return Clearing_search(model).from(model.column, model.row);
}

std::string key_command(Move move) {
  const char* const commands[] = {"key Up", "key Down", "key Right", "key Left", "key F1"};
  return commands[static_cast<int>(move)];
}

}  // namespace kabinet::testing
