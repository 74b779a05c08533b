// What a terminal shows of the machine's display, and the bytes that bring it to the adapter's
// picture: the text screen with only the cells that differ written, centred in a larger
// terminal, its 24 rows that hold the cursor in a terminal of 24; the 640x350 picture as the
// console's cells (its text as characters, the rest half blocks), as half blocks in a smaller
// terminal, or as an image; a notice for what cannot be shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monitor/shared/words.h"
#include "monitor/terminal/colour.h"
#include "monitor/terminal/picture.h"
#include "platform/adapter.h"
#include "platform/mouse.h"

namespace kabinet::monitor {

enum class Picture_protocol { half_blocks, sixel, kitty };

struct Terminal_abilities {
  Colour_depth colours = Colour_depth::sixteen;
  Picture_protocol pictures = Picture_protocol::half_blocks;
};

// Said where a terminal shows the picture in characters while something on it is not a word.
inline constexpr char picture_note[] = "Рисунок целиком покажут окно или терминал с картинками sixel.";

struct Terminal_screen {
  enum class What { nothing, text, half_blocks, image, notice } what = What::nothing;
  Terminal_size size;
  Picture_place place;              // of the text screen or the picture; top is -1 while the first row is hidden
  std::vector<Picture_cell> cells;  // as shown, row by row: a blinking character is a blank while off
  // The picture note: on a row of the terminal that the picture leaves free while the picture
  // holds more than words, else owed, while the last picture shown did, for when the terminal is
  // given back.
  enum class Note { unsaid, owed, said } note = Note::unsaid;
  std::unique_ptr<Picture> image;  // the picture last sent as an image
  bool kitty_images = false;       // the terminal holds images of the graphics protocol
  int64_t image_sent_ms = 0;
  std::string notice;
  std::string colours;  // the terminal's current SGR colours, empty when its defaults
  bool cursor_visible = false;
  int cursor_row = -1, cursor_column = -1;
  int cursor_shape = 0;  // the last DECSCUSR shape sent, none yet
  uint32_t bells = 0;
  // When the screen must be updated again though the video has not changed (the blink's next
  // phase, an image held back by the rate), on the clock of now_ms; -1 when never.
  int64_t update_at_ms = -1;
};

// The bytes that make a terminal of this size show the video at the time now_ms (milliseconds
// on any steady clock); the screen then remembers them as shown. The picture's words that hold
// (read_words) are written as text in the console's cells under their boxes.
std::string update_screen(Terminal_screen& shown, const Video& video, Terminal_size size,
                          const Terminal_abilities& abilities = {}, int64_t now_ms = 0,
                          const std::vector<Screen_word>& words = {});

// The terminal was the shell's for a while: nothing of the machine is on it any more, so the next
// update writes everything, as on a fresh screen.
void forget_shown(Terminal_screen& shown);

// Where the console's 80x25 cells are shown in a terminal of at least 80 x 24: centred, and in
// one of 24 rows, rows 1-24 or, while the cursor is on row 25, rows 2-25 (top -1).
Picture_place console_place(Terminal_size size, int cursor_row);

// The mouse driver's point (in a space of this size) under a cell of the terminal, through
// where the screen shows the display; a cell beside the picture gives its nearest edge.
platform::Pair pointer_at(const Terminal_screen& shown, int column, int row, platform::Pair space);

}  // namespace kabinet::monitor
