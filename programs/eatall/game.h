// eatall's program-wide state and its steps, by the part of the game they belong to: the run and
// its key loop (game.cpp), the board and what is on it (board.cpp), the move step (move_step.cpp),
// levels and scoring (levels.cpp), the score file (scores.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/kabinet.h"

namespace eatall {

struct Cell {
  int16_t column, row;
};

// Enough for levels 11 and 12, so that they are dealt in full; a cleared level 12 ends the run.
inline constexpr int ball_table_size = 36;
inline constexpr int last_quota = 39;

struct Game {
  float score = 100;
  int ball_quota = 3;  // balls dealt per level: 3 times the level
  int wall_count = 0;  // random walls per level, drawn once at the start of the run
  // The marker's cell, and where it stood before the current key. During a move step the cell
  // may lie just off the board for a moment.
  int player_col = 0, player_row = 0;
  int prev_col = 0, prev_row = 0;
  int eat_state = 0;  // 0 nothing eaten in this step, 1 the search found a ball, 2 eaten with balls left
  kabinet::Text key_text;
  kabinet::Array<Cell> ball_table{ball_table_size};  // entries 1 to ball_quota
  kabinet::Array<Cell> wall_table;                   // entries 1 to wall_count, made at the start
  // Recording the score: SCORIES.DAT's lines in file order, as many as it holds, and the number
  // at characters 30 to 32 of each.
  std::vector<kabinet::Text> score_lines;
  std::vector<float> line_scores;
  int place = 0;
  kabinet::Text player_name;
};

extern Game game;

// game.cpp
void start_game();
void deal_level();
[[noreturn]] void play_loop();
void wait_for_key();

// board.cpp
void draw_board();
void place_balls();
void draw_ball(Cell cell);
void place_walls();
void draw_start_marker();
void draw_player(int column, int row);
void fill_interior(int column, int row, int colour);

// move_step.cpp
enum class Step_end { played, cleared };
Step_end move_step(const kabinet::Text& key);

// levels.cpp
enum class After_level { next_level, last_level };
enum class After_enter { deal_again, game_over };
void draw_status_line();
void show_score();
After_level level_done();
void give_up();
After_enter continue_check();
[[noreturn]] void game_over();

// scores.cpp
[[noreturn]] void record_score();

}  // namespace eatall
