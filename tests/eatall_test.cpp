// eatall: where the probe and search points fall and what their colours mean, then whole runs
// under the harness planned with the model of tests/eatall_model.h: the deal a clock gives, the
// move step against every kind of cell and every edge, the levels, giving up, GAME OVER, a run to
// the last level; each snapshot compared with the picture the model's state gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <queue>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "programs/eatall/cells.h"
#include "runtime/kabinet.h"
#include "tests/bytes.h"
#include "tests/eatall_model.h"
#include "tests/machine.h"
#include "tests/pictures.h"
#include "tests/script_run.h"

using namespace kabinet;
using kabinet::testing::board_picture;
using kabinet::testing::clearing_moves;
using kabinet::testing::cp866;
using kabinet::testing::Display;
using kabinet::testing::Eatall_model;
using kabinet::testing::Eatall_random;
using kabinet::testing::key_command;
using kabinet::testing::Move;
using kabinet::testing::Picture;
using kabinet::testing::run_script;
using kabinet::testing::same_picture;
using kabinet::testing::Script_run;
using kabinet::testing::Spot;
using kabinet::testing::Square;
using Outcome = Eatall_model::Outcome;

namespace {

TEST(EatallCells, ProbeAndSearchPointsFallOnTheirPixels) {
  // The probe's halves round to even: x = 33c + 116 in even columns, 33c + 117 in odd ones, also
  // for the columns and rows just off the board; the search reads x = 33c + 116 everywhere.
  kabinet::testing::fresh_canvas();
  for (int column = -1; column <= 14; ++column)
    for (int row = -1; row <= 10; ++row) {
      SCOPED_TRACE("cell " + std::to_string(column) + ", " + std::to_string(row));
      const int probe_x = 33 * column + (column % 2 == 0 ? 116 : 117), y = 30 * row + 36;
      const int search_x = 33 * column + 116;
      cls();
      pset(probe_x, y, 5);
      pset(search_x, y, search_x == probe_x ? 5 : 6);
      const eatall::Point probe = eatall::probe_point(column, row), search = eatall::search_point(column, row);
      EXPECT_EQ(point(probe.x, probe.y), 5);
      EXPECT_EQ(point(search.x, search.y), search_x == probe_x ? 5 : 6);
    }
}

TEST(EatallCells, ColoursAreJudgedByTheirRoleInEachCheck) {
  const struct {
    int colour;
    bool eaten, keeps_marker, counts_as_ball;
  } cases[] = {
      {0, false, false, false},   // wall or trail
      {8, false, true, false},    // free
      {12, false, false, true},   // the surround: blocks a move, but the search never reads it
      {13, false, false, false},  // eaten
      {1, true, false, true},    {2, true, false, true}, {3, true, false, true},  // the balls' fills
      {4, true, false, true},    {5, true, false, true}, {6, true, false, true},
      {10, true, false, true},  // the marker's fill: its cell reads free before any check
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("colour " + std::to_string(c.colour));
    EXPECT_EQ(eatall::holds_ball(c.colour), c.eaten);
    EXPECT_EQ(eatall::keeps_marker(c.colour), c.keeps_marker);
    EXPECT_EQ(eatall::ball_left_at(c.colour), c.counts_as_ball);
  }
}

struct Clock {
  int hours = 12, minutes = 0, seconds = 0, hundredths = 0;  // the harness's own start
};

std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

Clock clock_at_second(int second) { return Clock{second / 3600, second / 60 % 60, second % 60, 0}; }

Eatall_model model_at(Clock clock) {
  return Eatall_model(Eatall_random::at_clock(clock.hours, clock.minutes, clock.seconds, clock.hundredths));
}

// The first second of the day whose first deal satisfies the condition.
Clock find_clock(const std::function<bool(const Eatall_model&)>& wanted) {
  for (int second = 0; second < 86400; ++second)
    if (wanted(model_at(clock_at_second(second)))) return clock_at_second(second);
  ADD_FAILURE() << "no second of the day deals such a board";
  return Clock{};
}

bool free_at(const Eatall_model& model, Spot spot) { return model.board[spot.column][spot.row].look == Square::free; }
bool ball_at(const Eatall_model& model, Spot spot) { return model.board[spot.column][spot.row].look == Square::ball; }

Picture game_over_picture() {
  Picture picture;
  std::string row;
  for (int copy = 0; copy < 8; ++copy) row += "GAME OVER ";
  for (int line = 1; line <= 22; ++line) picture.text(line, 1, row, 12);
  picture.text(10, 31, "GAME OVER", 13);
  return picture;
}

Picture filled(uint8_t colour) {
  Picture picture;
  picture.fill(0, 0, 639, 349, colour);
  return picture;
}

// A run planned with the model: the script's lines as the model plays them, and the picture the
// model expects for each snapshot.
class Plan {
 public:
  explicit Plan(std::optional<Clock> clock = std::nullopt) : model(model_at(clock.value_or(Clock{}))) {
    if (clock)
      script = "clock 2000-01-01 " + two_digits(clock->hours) + ":" + two_digits(clock->minutes) + ":" +
               two_digits(clock->seconds) + "." + two_digits(clock->hundredths) + "\n";
  }

  Eatall_model model;
  std::string script;
  std::vector<std::pair<std::string, Picture>> snaps;

  Outcome press(Move move, const std::string& command = "") {
    script += (command.empty() ? key_command(move) : command) + "\n";
    return model.press(move);
  }
  void enter() {
    script += "key Enter\n";
    model.enter();
  }
  void snap(const std::string& name) { snap(name, board_picture(model)); }
  void snap(const std::string& name, const Picture& picture) {
    script += "snap " + name + "\n";
    snaps.emplace_back(name, picture);
  }

  // The level-complete flash is three one-tick pauses: white, light red, red, then black and the
  // next deal at once.
  void flash(const std::string& snap_prefix = "") {
    if (snap_prefix.empty()) {
      script += "ticks 3\n";
    } else {
      snap(snap_prefix + "_white", filled(15));
      script += "ticks 1\n";
      snap(snap_prefix + "_light_red", filled(12));
      script += "ticks 1\n";
      snap(snap_prefix + "_red", filled(4));
      script += "ticks 1\n";
    }
    model.next_level();
  }

  // Free deals until the level can be cleared and the deal is as wanted, then the level cleared.
  void clear_level(const std::string& flash_snaps = "",
                   const std::function<bool(const Eatall_model&)>& wanted = nullptr) {
    std::optional<std::vector<Move>> moves;
    while ((wanted && !wanted(model)) || !(moves = clearing_moves(model))) enter();
    for (const Move move : *moves) press(move);
    if (model.phase != Eatall_model::Phase::flashing) throw std::logic_error("the clearing moves did not clear");
    flash(flash_snaps);
  }

  // Over free cells to the target; false when no free way leads there.
  bool walk_to(Spot target) {
    std::vector<std::vector<std::optional<Move>>> came_by(14, std::vector<std::optional<Move>>(10));
    std::queue<Spot> queue;
    queue.push({model.column, model.row});
    const Spot start{model.column, model.row};
    std::vector<std::vector<bool>> seen(14, std::vector<bool>(10));
    seen[start.column][start.row] = true;
    while (!queue.empty() && !seen[target.column][target.row]) {
      const Spot at = queue.front();
      queue.pop();
      for (const auto& [move, dc, dr] : std::initializer_list<std::tuple<Move, int, int>>{
               {Move::up, 0, -1}, {Move::down, 0, 1}, {Move::right, 1, 0}, {Move::left, -1, 0}}) {
        const Spot next{at.column + dc, at.row + dr};
        if (next.column < 0 || next.column > 13 || next.row < 0 || next.row > 9) continue;
        if (seen[next.column][next.row] || !free_at(model, next)) continue;
        seen[next.column][next.row] = true;
        came_by[next.column][next.row] = move;
        queue.push(next);
      }
    }
    if (!seen[target.column][target.row]) return false;
    std::vector<Move> path;
    for (Spot at = target; !(at == start);) {
      const Move move = *came_by[at.column][at.row];
      path.insert(path.begin(), move);
      at.column -= move == Move::right ? 1 : move == Move::left ? -1 : 0;
      at.row -= move == Move::down ? 1 : move == Move::up ? -1 : 0;
    }
    for (const Move move : path)
      if (press(move) != Outcome::moved) throw std::logic_error("the walk was refused");
    return true;
  }

  Script_run run(Display display = Display::text) const {
    Script_run run = run_script("eatall", script, display);
    for (const auto& [name, picture] : snaps) EXPECT_TRUE(same_picture(run.pixels(name), picture)) << name;
    return run;
  }
};

int distinct_balls(const Eatall_model& model) { return model.balls_left(); }

bool ball_covered(const Eatall_model& model) {
  for (const Spot ball : model.dealt_balls) {
    if (ball == Spot{0, 0}) return true;
    for (const Spot wall : model.dealt_walls)
      if (ball == wall) return true;
  }
  return false;
}

bool two_balls_in_one_cell(const Eatall_model& model) {
  for (std::size_t i = 0; i < model.dealt_balls.size(); ++i)
    for (std::size_t j = i + 1; j < model.dealt_balls.size(); ++j)
      if (model.dealt_balls[i] == model.dealt_balls[j]) return true;
  return false;
}

TEST(EatallBoard, DealsTheBoardTheClockGives) {
  const struct {
    const char* name;
    std::function<bool(const Eatall_model&)> wanted;  // none: the harness's start at 12:00
    std::optional<Clock> clock;
  } cases[] = {
      {"at the harness's start", nullptr, std::nullopt},
      {"at midnight, seed 0", nullptr, Clock{0, 0, 0, 0}},
      {"a hundredth before midnight", nullptr, Clock{23, 59, 59, 99}},
      {"three walls", [](const Eatall_model& m) { return m.wall_count == 3; }, std::nullopt},
      {"seven walls", [](const Eatall_model& m) { return m.wall_count == 7; }, std::nullopt},
      {"a ball under a wall or the start marker", ball_covered, std::nullopt},
      {"two balls in one cell", two_balls_in_one_cell, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plan plan(c.wanted ? std::optional(find_clock(c.wanted)) : c.clock);
    plan.snap("board");
    const auto run = plan.run();
    EXPECT_EQ(run.status, 0) << run.errors;
  }
}

TEST(EatallBoard, TheSameClockDealsTheSameBoardAndAnotherClockAnother) {
  const auto first = run_script("eatall", "clock 2000-01-01 09:30:00.00\nsnap board\n");
  const auto again = run_script("eatall", "clock 2024-06-15 09:30:00.00\nsnap board\n");  // the date has no part
  const auto later = run_script("eatall", "clock 2000-01-01 09:30:01.00\nsnap board\n");
  EXPECT_EQ(first.pixels("board"), again.pixels("board"));
  EXPECT_NE(first.pixels("board"), later.pixels("board"));
}

bool has_balls_near_start(const Eatall_model& m) { return ball_at(m, {1, 0}) && ball_at(m, {0, 1}); }

TEST(EatallMoves, EveryMoveOffTheBoardIsRefused) {
  // The whole rim free, so that the marker can go round it pressing outwards in every cell; above
  // columns 1 to 7 lies the status box, which must stay as it is.
  Plan plan(find_clock([](const Eatall_model& m) {
    for (int c = 0; c < 14; ++c)
      for (int r = 0; r < 10; ++r)
        if ((c == 0 || c == 13 || r == 0 || r == 9) && !(c == 0 && r == 0) && !free_at(m, {c, r})) return false;
    return true;
  }));
  auto refused = [&](Move move) {
    if (plan.press(move) != Outcome::refused) throw std::logic_error("a move off the board was not refused");
  };
  refused(Move::up);
  refused(Move::left);
  plan.snap("start_corner");
  for (int column = 1; column <= 13; ++column) {
    plan.press(Move::right);
    refused(Move::up);
    if (column == 1) plan.snap("under_the_box_edge");
  }
  refused(Move::right);
  for (int row = 1; row <= 9; ++row) {
    plan.press(Move::down);
    refused(Move::right);
  }
  refused(Move::down);
  for (int column = 12; column >= 0; --column) {
    plan.press(Move::left);
    refused(Move::down);
  }
  refused(Move::left);
  for (int row = 8; row >= 1; --row) {
    plan.press(Move::up);
    refused(Move::left);
  }
  plan.snap("round");
  const auto run = plan.run();
  EXPECT_EQ(run.status, 0) << run.errors;
}

TEST(EatallMoves, AKeyThatIsNoArrowLeavesTheMarkerHiddenInItsCell) {
  Plan plan(find_clock([](const Eatall_model& m) { return free_at(m, {1, 0}); }));
  plan.press(Move::other, "type x");
  plan.snap("at_start");
  plan.press(Move::right);
  plan.snap("moved");
  plan.press(Move::other, "key F1");
  plan.press(Move::other, "type H");  // the letter of the Up key's scan code, but no arrow
  plan.press(Move::other, "key Backspace");
  plan.snap("hidden");
  plan.press(Move::other, "key Tab");
  plan.snap("hidden_again");
  const auto run = plan.run();
  EXPECT_EQ(run.status, 0) << run.errors;
}

TEST(EatallMoves, WallsEatenCellsAndTheTrailRefuseTheMarker) {
  // A wall and two balls, each with a free cell beside it that the marker can walk to.
  const auto beside = [](const Eatall_model& m, Spot cell) {
    std::vector<std::pair<Spot, Move>> sides;
    for (const auto& [move, dc, dr] : std::initializer_list<std::tuple<Move, int, int>>{
             {Move::down, 0, -1}, {Move::up, 0, 1}, {Move::left, 1, 0}, {Move::right, -1, 0}}) {
      const Spot side{cell.column + dc, cell.row + dr};
      if (side.column >= 0 && side.column < 14 && side.row >= 0 && side.row < 10 && free_at(m, side) &&
          !(side == Spot{0, 0}))
        sides.emplace_back(side, move);
    }
    return sides;
  };
  const auto first_of = [&](const Eatall_model& m, Square::Look look) -> std::optional<std::pair<Spot, Move>> {
    for (int c = 0; c < 14; ++c)
      for (int r = 0; r < 10; ++r)
        if (m.board[c][r].look == look && !beside(m, {c, r}).empty()) return beside(m, {c, r}).front();
    return std::nullopt;
  };
  Plan plan(find_clock([&](const Eatall_model& m) {
    if (!free_at(m, {1, 0}) || distinct_balls(m) < 2 || !first_of(m, Square::wall) || !first_of(m, Square::ball))
      return false;
    Plan trial;
    trial.model = m;
    trial.press(Move::right);
    if (!trial.walk_to(first_of(m, Square::wall)->first)) return false;
    return trial.walk_to(first_of(trial.model, Square::ball)->first);
  }));
  plan.press(Move::right);
  EXPECT_EQ(plan.press(Move::left), Outcome::refused);  // back onto the start cell: trail
  plan.snap("trail");
  const auto wall = *first_of(plan.model, Square::wall);
  plan.walk_to(wall.first);
  EXPECT_EQ(plan.press(wall.second), Outcome::refused);
  plan.snap("wall");
  const auto ball = *first_of(plan.model, Square::ball);
  plan.walk_to(ball.first);
  EXPECT_EQ(plan.press(ball.second), Outcome::ate);
  plan.snap("eaten");
  EXPECT_EQ(plan.press(ball.second), Outcome::refused);
  plan.snap("into_the_eaten_cell");
  plan.press(ball.second == Move::up ? Move::down : Move::up);
  plan.snap("on_from_there");
  const auto run = plan.run();
  EXPECT_EQ(run.status, 0) << run.errors;
}

TEST(EatallLevels, ClearingLevelOneFlashesAndDealsLevelTwo) {
  const struct {
    const char* name;
    std::function<bool(const Eatall_model&)> wanted;
    int score;  // 100, one a ball eaten while others remain, 15 for the last
  } cases[] = {
      {"three balls in three cells", [](const Eatall_model& m) { return distinct_balls(m) == 3; }, 117},
      {"a ball covered", [](const Eatall_model& m) { return ball_covered(m) && distinct_balls(m) == 2; }, 116},
      {"two balls eaten with one key",
       [](const Eatall_model& m) { return two_balls_in_one_cell(m) && distinct_balls(m) == 2; }, 116},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plan plan(find_clock([&](const Eatall_model& m) { return c.wanted(m) && clearing_moves(m); }));
    plan.snap("dealt");
    plan.clear_level("flash");
    plan.snap("level_2");
    EXPECT_EQ(plan.model.score, c.score);
    EXPECT_EQ(plan.model.level(), 2);
    const auto run = plan.run();
    EXPECT_EQ(run.status, 0) << run.errors;
  }
}

TEST(EatallLevels, EnterOnTheStartCellDealsAgainForFree) {
  const struct {
    const char* name;
    std::vector<Move> before;
    int score;
  } cases[] = {
      {"at once", {}, 100},
      {"after refused moves", {Move::up, Move::left, Move::other}, 100},
      {"after eating the balls beside it, whose points stay", {Move::right, Move::down}, 102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plan plan(find_clock([](const Eatall_model& m) { return has_balls_near_start(m) && distinct_balls(m) == 3; }));
    for (const Move move : c.before) plan.press(move);
    plan.snap("before");
    plan.enter();
    plan.snap("dealt_again");
    EXPECT_EQ(plan.model.score, c.score);
    EXPECT_EQ(plan.model.level(), 1);
    const auto run = plan.run();
    EXPECT_EQ(run.status, 0) << run.errors;
  }
}

TEST(EatallLevels, GivingUpAtLevelOneIsGameOverAndRecordsNothing) {
  Plan plan(find_clock([](const Eatall_model& m) { return free_at(m, {0, 1}); }));
  plan.press(Move::down);
  plan.enter();
  ASSERT_EQ(plan.model.phase, Eatall_model::Phase::game_over);
  plan.snap("game_over", game_over_picture());
  plan.script += "key Up\nended\n";
  const auto run = plan.run();
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(run.folder + "/SCORIES.DAT"));
}

TEST(EatallLevels, GivingUpWithFiftyPointsIsGameOverAtAnyLevel) {
  // Level 2 is reached three times: 100 + 17 = 117, give up to 67; + 17 = 84, give up to 34; then
  // a level 1 with two balls in view: + 16 = 50. Giving up at level 2 with 50 leaves no points.
  Plan plan;
  const auto balls = [](int count) {
    return [count](const Eatall_model& m) { return distinct_balls(m) == count && free_at(m, {1, 0}); };
  };
  const auto give_up = [&] {
    while (!free_at(plan.model, {1, 0})) plan.enter();
    plan.press(Move::right);
    plan.enter();
  };
  plan.clear_level("", balls(3));
  give_up();
  plan.snap("gave_up_to_level_1");
  EXPECT_EQ(plan.model.score, 67);
  plan.clear_level("", balls(3));
  give_up();
  plan.clear_level("", balls(2));
  ASSERT_EQ(plan.model.score, 50);
  ASSERT_EQ(plan.model.level(), 2);
  give_up();
  ASSERT_EQ(plan.model.phase, Eatall_model::Phase::game_over);
  plan.snap("game_over", game_over_picture());
  plan.script += "type x\nended\n";
  const auto run = plan.run();
  EXPECT_EQ(run.status, 0) << run.errors;
}

TEST(EatallLevels, ARunToLevelTwelveEndsAfterItsFlash) {
  // Levels 11 and 12 are dealt in full (33 and 36 balls). At level 12 the balls beside the start
  // cell are eaten and the level dealt again for free until the score has four digits, which
  // pushes the status line's "|" one column on. Clearing level 12 ends the run on the black
  // screen, which a program started in the 640x350 mode leaves as it is.
  Plan plan;
  for (int level = 1; level <= 11; ++level) {
    plan.snap("level_" + std::to_string(level));
    plan.clear_level();
  }
  ASSERT_EQ(plan.model.ball_quota, 36);
  plan.snap("level_12");
  bool snapped = false;
  while (plan.model.score < 1000 || !snapped) {
    for (const auto& [spot, move] :
         std::initializer_list<std::pair<Spot, Move>>{{{1, 0}, Move::right}, {{0, 1}, Move::down}})
      if (ball_at(plan.model, spot) && plan.model.balls_left() > 1) plan.press(move);
    if (plan.model.score >= 1000 && !snapped) {
      plan.snap("four_digits");
      snapped = true;
    }
    plan.enter();
  }
  plan.snap("four_digits_dealt");
  plan.clear_level("flash");
  ASSERT_EQ(plan.model.phase, Eatall_model::Phase::run_over);
  plan.script += "ended\n";
  plan.snap("end", filled(0));
  const auto run = plan.run(Display::graphics);
  EXPECT_EQ(run.status, 0) << run.errors;
}

// ---- SCORIES.DAT ----

std::size_t characters(std::string_view utf8) { return cp866(utf8).size(); }

// A line as the game writes it for a name of up to 13 characters (UTF-8): the sign at character
// 29, the digits from 30, a blank; without its CR LF.
std::string line_of(const std::string& name, int score) {
  return name + std::string(28 - characters(name), ' ') + " " + std::to_string(score) + " ";
}

std::string lines_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> numbered(const std::string& name, int count, int score) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(line_of(name + std::to_string(i), score));
  return lines;
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::string printed(int number) { return " " + std::to_string(number) + " "; }

// The table: on green, from row 2, each line's number, the zone to column 15, the line; the first
// 20 lines.
Picture table_picture(const std::vector<std::string>& lines) {
  Picture picture = filled(2);
  for (std::size_t i = 0; i < lines.size() && i < 20; ++i) {
    const int row = static_cast<int>(i) + 2;
    const std::string number = printed(static_cast<int>(i) + 1);
    picture.text(row, 1, number + std::string(14 - number.size(), ' '), 10);
    picture.text(row, 15, lines[i], 10);
  }
  return picture;
}

// Esc at once (the score is 100), the name typed, the table shown, a key.
Script_run record(const std::optional<std::string>& file_bytes, const std::string& typed) {
  kabinet::testing::Script_options options;
  if (file_bytes) options.files["SCORIES.DAT"] = *file_bytes;
  return run_script("eatall",
                    "key Esc\n" + (typed.empty() ? "" : "type " + typed + "\n") +
                        "snap name\nkey Enter\nsnap table\nkey Enter\nended\n",
                    options);
}

TEST(EatallScores, RecordsTheScoreAtItsPlaceAndShowsTheFirstTwentyLines) {
  const std::string vasya = line_of("Вася", 100);
  const std::string long_name = "Константинопол" + std::string(28, ' ') + " 500 ";
  const std::string foreign = std::string(29, 'x') + "250 points";
  const struct {
    const char* name;
    std::optional<std::vector<std::string>> before;  // the file's lines; none: no file yet
    std::string typed;                               // at the name prompt
    int place;
    std::vector<std::string> after;  // the file's lines after the game
    bool shown = true;               // the table is checked: its lines fit their rows
  } cases[] = {
      {"no file yet", std::nullopt, "Вася", 1, {"Вася" + std::string(24, ' ') + " 100 "}},
      {"an empty file", std::vector<std::string>{}, "Вася", 1, {vasya}},
      {"an equal score is placed first", {{line_of("Петя", 100)}}, "Вася", 1, {vasya, line_of("Петя", 100)}},
      {"between a greater and a smaller",
       {{line_of("Петя", 117), line_of("Коля", 50)}},
       "Вася",
       2,
       {line_of("Петя", 117), vasya, line_of("Коля", 50)}},
      {"four digits are read as three: 1234 as 123, 1000 as 100",
       {{line_of("Оля", 1234), line_of("Ира", 1000)}},
       "Вася",
       2,
       {line_of("Оля", 1234), vasya, line_of("Ира", 1000)}},
      {"a name of 14 characters puts its score past character 32", {{long_name}}, "Вася", 1, {vasya, long_name}},
      {"a name at the line editor's 255",
       std::nullopt,
       std::string(256, 'a'),
       1,
       {std::string(255, 'a') + std::string(25, ' ') + " 100 "},
       false},
      {"an empty name", std::nullopt, "", 1, {std::string(28, ' ') + " 100 "}},
      {"a comma ends the name", std::nullopt, "Петя, Вася", 1, {line_of("Петя", 100)}},
      {"a quoted name keeps its comma",
       std::nullopt,
       "\"Петя, Вася\"",
       1,
       {"Петя, Вася" + std::string(18, ' ') + " 100 "}},
      {"more than 20 lines", numbered("Игрок", 25, 200), "Вася", 26, joined(numbered("Игрок", 25, 200), {vasya})},
      {"more than 100 lines", joined(numbered("first", 120, 300), numbered("last", 30, 50)), "Вася", 121,
       joined(joined(numbered("first", 120, 300), {vasya}), numbered("last", 30, 50))},
      {"lines another program wrote: greater scores count wherever they stand, the order stays",
       {{"Hello", foreign, "# a note, with a comma"}},
       "Вася",
       2,
       {"Hello", vasya, foreign, "# a note, with a comma"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = record(c.before ? std::optional(cp866(lines_of(*c.before))) : std::nullopt, c.typed);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.file("SCORIES.DAT"), cp866(lines_of(c.after)));
    // "Вы на", the place as a number, "месте." and the prompt, on green in the status line's colour.
    const std::string told = "Вы на" + printed(c.place) + "месте.Введите имя: ";
    Picture name_screen = filled(2);
    name_screen.text(1, 1, told, 10);
    const int told_width = 8 * static_cast<int>(characters(told));
    EXPECT_EQ(run.region("name", 0, 0, told_width, 14), name_screen.region(0, 0, told_width, 14));
    if (c.shown) {
      EXPECT_TRUE(same_picture(run.pixels("table"), table_picture(c.after)));
    }
  }
}

TEST(EatallScores, ADamagedFileIsReadLineByLineAsTheFileRulesGive) {
  // Each line as read_file_line gives it is written back with its CR LF: a line of 300 bytes as
  // pieces of 255 and 45, the text up to a byte 26 and nothing after it. Bytes that the table
  // prints as control codes (bell, home, clear screen) do no harm.
  const std::string vasya = cp866(line_of("Вася", 100) + "\r\n");
  const std::string petya = cp866(line_of("Петя", 117));
  const struct {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"binary bytes", std::string("\x00\x01\x07\x0b\x0c\xff abc\r\n", 12) + petya + "\r\n",
       std::string("\x00\x01\x07\x0b\x0c\xff abc\r\n", 12) + vasya + petya + "\r\n"},
      {"a line longer than 255 bytes", std::string(300, 'x') + "\r\n",
       vasya + std::string(255, 'x') + "\r\n" + std::string(45, 'x') + "\r\n"},
      {"no CR at all", "abc\ndef\nghi", vasya + "abc\ndef\nghi\r\n"},
      {"line feeds after a CR, and a CR after a line feed of the line", "ab\n\rcd\r\n\n\nef\r\n",
       vasya + "ab\n\rcd\r\nef\r\n"},
      {"a Ctrl-Z in the middle", petya + "\r\nabc\x1a" + "def\r\nmore\r\n", petya + "\r\n" + vasya + "abc\r\n"},
      {"only an end mark", "\x1a", vasya},
      {"no line end after the last line", petya, petya + "\r\n" + vasya},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = record(c.before, "Вася");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.file("SCORIES.DAT"), c.after);
  }
}

TEST(EatallScores, ALineFeedInTheNameIsOneCharacterOfIt) {
  // Ctrl-J types a line feed into the name: a name of five characters, so the score's digits
  // stay at characters 30 to 32, where the next game reads them back.
  const auto run = run_script("eatall", "key Esc\ntype Ва\nkey 10 36\ntype ся\nkey Enter\nkey Enter\nended\n", {});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.file("SCORIES.DAT"), cp866(line_of("Ва\nся", 100) + "\r\n"));
}

TEST(EatallScores, AScoreWonInPlayIsRecordedWithoutGameOver) {
  // Level 1 cleared with three balls in view: 117, recorded after a move or two into level 2.
  Plan plan(find_clock([](const Eatall_model& m) { return distinct_balls(m) == 3 && clearing_moves(m); }));
  plan.clear_level();
  while (!free_at(plan.model, {1, 0})) plan.enter();
  plan.press(Move::right);
  plan.script += "key Esc\ntype Петя\nkey Enter\nsnap table\nkey Enter\nended\n";
  plan.snaps.emplace_back("table", table_picture({line_of("Петя", 117)}));
  const auto run = plan.run();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.file("SCORIES.DAT"), cp866(line_of("Петя", 117) + "\r\n"));
}

}  // namespace
