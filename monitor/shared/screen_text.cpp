// The screen's text from the adapter's cells or the picture's words, code page 866 to UTF-8.
#include "monitor/shared/screen_text.h"

#include <algorithm>

#include "platform/cp866.h"

namespace kabinet::monitor {
namespace {

void append_cp866(std::string& out, unsigned char code) { append_utf8(out, cp866_to_unicode[code]); }

// A cell that shows a character: not a blank, and not drawn in its background's colour (the
// way a password is kept off the screen).
bool shows(Cell cell) {
  const bool blank = cell.character == 0 || cell.character == ' ' || cell.character == 0xFF;
  return !blank && (cell.attribute & 15) != (cell.attribute >> 4 & 7);
}

}  // namespace

std::string text_of_cells(const Cell (&cells)[text_rows][text_columns]) {
  std::string text;
  std::size_t shown_end = 0;  // the text up to the last row that shows a character
  for (const auto& row : cells) {
    int end = text_columns;
    while (end > 0 && !shows(row[end - 1])) --end;
    for (int column = 0; column < end; ++column) append_cp866(text, shows(row[column]) ? row[column].character : ' ');
    if (end > 0) shown_end = text.size();
    text.push_back('\n');
  }
  text.resize(shown_end);
  return text;
}

std::string text_of_words(const std::vector<Screen_word>& words) {
  std::string text;
  int line_top = 0, line_bottom = 0, last_x = 0;
  bool first = true;
  for (const Screen_word& word : words) {
    const bool same_line = !first && word.y < line_bottom && word.y + word.height > line_top && word.x >= last_x;
    if (same_line) {
      text.push_back(' ');
      line_top = std::min(line_top, word.y);
      line_bottom = std::max(line_bottom, word.y + word.height);
    } else {
      if (!first) text.push_back('\n');
      line_top = word.y;
      line_bottom = word.y + word.height;
    }
    first = false;
    last_x = word.x;
    for (const char code : word.text) append_cp866(text, static_cast<unsigned char>(code));
  }
  return text;
}

std::string screen_text(const Adapter& adapter) {
  if (adapter.video.mode == graphics_mode) return text_of_words(read_words(adapter));
  return text_of_cells(adapter.video.cells);
}

}  // namespace kabinet::monitor
