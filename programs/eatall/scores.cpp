// SCORIES.DAT: the place the score takes, the player's name, the new line inserted at its place,
// and the table of the first 20 lines.
#include <algorithm>

#include "programs/eatall/game.h"
#include "runtime/files.h"

using namespace kabinet;

namespace eatall {

namespace {

constexpr int score_file_number = 1, shown_lines = 20, table_colour = 2;

const Text& score_file_name() { return "SCORIES.DAT"_t; }
const Text& lock_name() { return "SCORIES.LCK"_t; }

// The number at characters 30 to 32, where a score written after a name of up to 13 characters
// has its first three digits: 0 when there is none, 123 for 1234.
float line_score(const Text& line) { return static_cast<float>(val(mid(line, 30, 3))); }

void read_score_lines() {
  open_file("I"_t, score_file_number, score_file_name());
  game.score_lines.clear();
  while (!file_eof(score_file_number)) game.score_lines.push_back(read_file_line(score_file_number));
}

void load_score_lines() {
  read_score_lines();
  close_files();
  game.line_scores.clear();
  for (const Text& line : game.score_lines) game.line_scores.push_back(line_score(line));
}

// Only greater scores push the place down: an equal one is placed before the stored line.
void find_place() {
  const auto& scores = game.line_scores;
  game.place = 1 + static_cast<int>(
                       std::count_if(scores.begin(), scores.end(), [](float stored) { return game.score < stored; }));
}

void green_screen() {
  cls();
  paint(1, 1, table_colour, table_colour);
}

// The name is one text field of the typed line: leading blanks dropped, up to the first comma.
void ask_name() {
  print({"Вы на"_t, game.place, "месте."_t}, stay);
  Fields typed{input_line("Введите имя: "_t)};
  game.player_name = next_text_field(typed);
}

// Under the lock the file is read afresh and the place found again, so that a result that
// another game in this folder recorded while this player typed a name is kept and the new line
// still goes where its score belongs. The name was asked before, so nobody waits on a typist.
// The output file replaces the old one only when it is closed whole, by rename, or in place
// where the folder takes no new file.
void write_score_file() {
  lock_file(lock_name(), score_file_name());
  load_score_lines();
  find_place();
  open_file("O"_t, score_file_number, score_file_name());
  const auto& lines = game.score_lines;
  const auto place = static_cast<std::size_t>(game.place - 1);
  for (std::size_t i = 0; i < place; ++i) print_file(score_file_number, {lines[i]});
  print_file(score_file_number, {game.player_name, zone, zone, game.score});
  for (std::size_t i = place; i < lines.size(); ++i) print_file(score_file_number, {lines[i]});
  close_files();
  unlock_file();
}

// The file read back stays open: the program's end closes it.
void show_score_table() {
  read_score_lines();
  green_screen();
  locate(2, 1);
  const int count = std::min(static_cast<int>(game.score_lines.size()), shown_lines);
  for (int i = 1; i <= count; ++i) print({i, zone, game.score_lines[i - 1]});
}

}  // namespace

// The screen turns green under the status line's colour; the file is created empty when missing.
void record_score() {
  green_screen();
  open_file("A"_t, score_file_number, score_file_name());
  close_files();
  load_score_lines();
  find_place();
  ask_name();
  write_score_file();
  show_score_table();
  wait_for_key();
  end_program();
}

}  // namespace eatall
