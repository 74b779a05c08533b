// The adapter's table of words, written as the program draws: each change between an odd and an
// even sequence, so that a monitor copies it whole or tries again.
#include "runtime/words.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/console_font.h"
#include "platform/wake.h"
#include "platform/words.h"
#include "runtime/state.h"

namespace kabinet::detail {
namespace {

Words_writer& writer() { return runtime.words; }

Words& table() { return machine().words; }

struct Box {
  int left, top, right, bottom;  // included
};

Box box_of(const Word& word) { return {word.x, word.y, word.x + word.width - 1, word.y + word.height - 1}; }

bool overlap(const Box& a, const Box& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The cells under the box, as rows and columns from 0.
template <class Visit>
void for_cells_under(const Box& box, Visit visit) {
  for (int row = std::max(box.top, 0) / cell_height; row <= std::min(box.bottom / cell_height, text_rows - 1); ++row)
    for (int column = std::max(box.left, 0) / cell_width; column <= std::min(box.right / cell_width, text_columns - 1);
         ++column)
      visit(row, column);
}

uint32_t used() { return std::min<uint32_t>(table().used, words_at_most); }

// A slot as this runtime writes one: its box on the picture, a colour that shows, a text of its bounds.
bool well_formed(const Word& word) {
  return word.x >= 0 && word.y >= 0 && word.width >= 1 && word.height >= 1 && word.x + word.width <= pixel_width &&
         word.y + word.height <= pixel_height && word.colour >= 1 && word.colour <= 15 && word.length >= 1 &&
         word.length <= word_length_at_most;
}

// The slots written before this program began are taken as they are, a title's box marking its
// cells, but for one no runtime writes (another writer of the shared memory left it): it is freed.
void start() {
  if (writer().started) return;
  writer().started = true;
  for (int character = 0; character < 256; ++character) {
    uint32_t check = platform::ink_check_start;
    for (const uint8_t dots : console_font[character]) check = platform::ink_check_step(check, dots);
    writer().glyph_checks[character] = static_cast<uint16_t>(platform::ink_check_end(check));
  }
  for (uint32_t slot = 0; slot < used(); ++slot) {
    Word& word = table().slots[slot];
    if (word.ink_check != 0 && !well_formed(word)) word.ink_check = 0;
    if (word.ink_check == 0)
      ++writer().free_slots;
    else
      for_cells_under(box_of(word), [](int row, int column) { writer().title_over[row][column] = true; });
  }
}

// Between the two the table is being written: a reader's copy taken across them is not used.
class Writing {
 public:
  Writing() {
    start();
    const uint32_t sequence = table().sequence.load(std::memory_order_relaxed);
    table().sequence.store(sequence | 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  ~Writing() {
    const uint32_t sequence = table().sequence.load(std::memory_order_relaxed);
    table().sequence.store((sequence | 1) + 1, std::memory_order_release);
  }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;
};

void drop_titles_over(const Box& box) {
  for (uint32_t slot = 0; slot < used(); ++slot) {
    Word& word = table().slots[slot];
    if (word.ink_check != 0 && overlap(box_of(word), box)) {
      word.ink_check = 0;
      ++writer().free_slots;
    }
  }
}

bool holds(const Word& word) {
  return word.ink_check == platform::ink_check(machine().video, word.x, word.y, word.width, word.height, word.colour);
}

// A free slot; when there is none, one whose ink no longer holds, else the oldest, counted as dropped.
uint32_t slot_to_write() {
  Words& words = table();
  for (uint32_t slot = 0; writer().free_slots > 0 && slot < used(); ++slot)
    if (words.slots[slot].ink_check == 0) {
      --writer().free_slots;
      return slot;
    }
  if (used() < words_at_most) {
    words.used = used() + 1;
    return words.used - 1;
  }
  uint32_t oldest = 0;
  for (uint32_t slot = 0; slot < words_at_most; ++slot) {
    if (!holds(words.slots[slot])) return slot;
    if (writer().age[slot] < writer().age[oldest]) oldest = slot;
  }
  words.dropped.fetch_add(1, std::memory_order_relaxed);
  return oldest;
}

// The word of a title in the table, with whatever it drops.
void write_title(const Box& box, int colour, std::string_view characters) {
  Writing writing;
  bool titles_under = false;
  for_cells_under(box, [&titles_under](int row, int column) {
    titles_under |= writer().title_over[row][column];
    writer().title_over[row][column] = true;
    table().cells[row][column].character = 0;
  });
  if (titles_under) drop_titles_over(box);
  const uint32_t slot = slot_to_write();
  writer().age[slot] = ++writer().now;
  Word& word = table().slots[slot];
  word.x = static_cast<int16_t>(box.left);
  word.y = static_cast<int16_t>(box.top);
  word.width = static_cast<int16_t>(box.right - box.left + 1);
  word.height = static_cast<int16_t>(box.bottom - box.top + 1);
  word.colour = static_cast<uint8_t>(colour);
  word.length = static_cast<uint8_t>(characters.size());
  std::memcpy(word.text, characters.data(), characters.size());
  word.ink_check = platform::ink_check(machine().video, word.x, word.y, word.width, word.height, word.colour);
}

}  // namespace

void record_title(const Ink_box& ink, int colour, const Text& text) {
  std::string_view characters = text.bytes();
  const std::size_t first = characters.find_first_not_of(' ');
  const Box box{std::max(ink.left, 0), std::max(ink.top, 0), std::min(ink.right, pixel_width - 1),
                std::min(ink.bottom, pixel_height - 1)};
  if (box.left > box.right || box.top > box.bottom || first == std::string_view::npos || (colour & 15) == 0)
    return;  // no ink that shows
  characters = characters.substr(first, characters.find_last_not_of(' ') - first + 1);
  characters = characters.substr(0, word_length_at_most);
  write_title(box, colour & 15, characters);
  // The title's strokes were a change of the screen before its word was in the table: a monitor
  // that looked between the two looks again. (A printed character needs no wake of its own: the
  // print's end is one.)
  platform::video_changed(machine());
}

void record_cell(int row, int column, uint8_t character, int colour) {
  Writing writing;
  if (writer().title_over[row - 1][column - 1]) {
    const int left = (column - 1) * cell_width, top = (row - 1) * cell_height;
    drop_titles_over({left, top, left + cell_width - 1, top + cell_height - 1});
    writer().title_over[row - 1][column - 1] = false;
  }
  Text_cell& cell = table().cells[row - 1][column - 1];
  colour &= 15;
  if (colour == 0) {  // ink that does not show: no character
    cell.character = 0;
    return;
  }
  cell = Text_cell{character, static_cast<uint8_t>(colour), writer().glyph_checks[character]};
}

void scroll_cells(int last) {
  Writing writing;
  auto& cells = table().cells;
  std::memmove(cells[0], cells[1], sizeof cells[0] * (last - 1));
}

void blank_cells(int row) {
  Writing writing;
  std::memset(table().cells[row - 1], 0, sizeof table().cells[0]);
}

void clear_words() {
  Writing writing;
  Words& words = table();
  std::memset(words.slots, 0, sizeof words.slots);
  std::memset(words.cells, 0, sizeof words.cells);
  words.used = 0;
  words.dropped.store(0, std::memory_order_relaxed);
  std::memset(writer().age, 0, sizeof writer().age);
  std::memset(writer().title_over, 0, sizeof writer().title_over);
  writer().free_slots = 0;
}

}  // namespace kabinet::detail
