/*
 * Takes a private copy of the table the program keeps writing, without a lock, and tests each
 * entry against the live picture by computing its ink check again, so text since drawn over drops
 * out. Titles come from the slots and console text from the cells, joined row by row. Both go into
 * one list, which is sorted last, since the two sources are read one after the other.
 */
#include "monitor/shared/words.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/words.h"

namespace kabinet::monitor {
namespace {

constexpr int tries = 64;  // copies begun while the program writes; then the table says nothing

struct Table_copy {
  uint32_t used;
  Word slots[words_at_most];
  Text_cell cells[text_rows][text_columns];
};

// The table as it stood between two of the program's writes, or false when every try met one.
bool copy_table(const Words& words, Table_copy& copy) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    const uint32_t before = words.sequence.load(std::memory_order_acquire);
    // An odd sequence means a write is under way; this uses up a try as well, so the loop ends
    // even if the number stays odd.
    if (before & 1) continue;
    copy.used = words.used;
    std::memcpy(copy.slots, words.slots, sizeof copy.slots);
    std::memcpy(copy.cells, words.cells, sizeof copy.cells);
    // Keeps the copying above from being ordered after the second look at the sequence; without it
    // a half-written copy could pass as whole.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (words.sequence.load(std::memory_order_relaxed) == before) return true;
  }
  return false;
}

bool in_range(const Word& word) {
  // Must pass before the ink is checked or the text is read: it keeps the rectangle inside the
  // picture and the length within its limit.
  return word.ink_check != 0 && word.colour >= 1 && word.colour < 16 && word.length >= 1 &&
         word.length <= word_length_at_most && word.x >= 0 && word.y >= 0 && word.width >= 1 && word.height >= 1 &&
         word.x + word.width <= pixel_width && word.y + word.height <= pixel_height;
}

bool cell_holds(const Video& video, const Text_cell& cell, int row, int column) {
  if (cell.character == 0 || cell.colour == 0 || cell.colour > 15) return false;
  const uint32_t check =
      platform::ink_check(video, column * cell_width, row * cell_height, cell_width, cell_height, cell.colour);
  // Only the low 16 bits count: a computed 0x12345 matches a stored 0x2345.
  return static_cast<uint16_t>(check) == cell.ink_check;
}

// A row's holding characters: each run of one colour a word, without the blanks at its ends.
void read_row(const Video& video, const Text_cell* cells, int row, std::vector<Screen_word>& words) {
  int column = 0;
  while (column < text_columns) {
    if (!cell_holds(video, cells[column], row, column)) {
      ++column;
      continue;
    }
    const int first = column, colour = cells[column].colour;
    // Stops on a cell of another colour without passing it, so the next word can begin there.
    while (column < text_columns && cells[column].colour == colour && cell_holds(video, cells[column], row, column))
      ++column;
    // Blanks inside stay: a run over columns 3 to 9 holding "  AB C " becomes "AB C" from column
    // 5, four cells wide.
    int from = first, to = column;
    while (from < to && cells[from].character == ' ') ++from;
    while (to > from && cells[to - 1].character == ' ') --to;
    if (from == to) continue;
    Screen_word word{from * cell_width, row * cell_height, (to - from) * cell_width, cell_height, colour, {}};
    for (int at = from; at < to; ++at) word.text.push_back(static_cast<char>(cells[at].character));
    words.push_back(std::move(word));
  }
}

// By lines from the top, a word joining the line while it begins above the line's lowest row;
// each line from the left.
void put_in_reading_order(std::vector<Screen_word>& words) {
  std::stable_sort(words.begin(), words.end(), [](const Screen_word& a, const Screen_word& b) { return a.y < b.y; });
  auto line = words.begin();
  while (line != words.end()) {
    int bottom = line->y + line->height;
    // The bottom grows with each word: rows 0-13, 10-29 and 25-38 make one line, though the first
    // and last do not overlap.
    auto end = line + 1;
    while (end != words.end() && end->y < bottom) bottom = std::max(bottom, end->y + end->height), ++end;
    std::stable_sort(line, end, [](const Screen_word& a, const Screen_word& b) { return a.x < b.x; });
    line = end;
  }
}

}  // namespace

std::vector<Screen_word> read_words(const Adapter& adapter) {
  std::vector<Screen_word> words;
  if (adapter.video.mode != graphics_mode) return words;
  const auto copy = std::make_unique<Table_copy>();
  if (!copy_table(adapter.words, *copy)) return words;
  // Keeps the loop within the slots whatever count the table holds.
  const uint32_t used = std::min<uint32_t>(copy->used, words_at_most);
  for (uint32_t slot = 0; slot < used; ++slot) {
    const Word& word = copy->slots[slot];
    if (!in_range(word) ||
        platform::ink_check(adapter.video, word.x, word.y, word.width, word.height, word.colour) != word.ink_check)
      continue;
    words.push_back(
        Screen_word{word.x, word.y, word.width, word.height, word.colour, std::string(word.text, word.length)});
  }
  for (int row = 0; row < text_rows; ++row) read_row(adapter.video, copy->cells[row], row, words);
  put_in_reading_order(words);
  return words;
}

}  // namespace kabinet::monitor
