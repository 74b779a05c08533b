// What a terminal shows of the machine's display, and the bytes that bring it to the adapter's
// picture: the text screen with only the cells that differ written, centred in a larger
// terminal; the 640x350 picture as half blocks or as an image; a notice for what cannot be shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monitor/terminal_colour.h"
#include "monitor/terminal_picture.h"
#include "platform/adapter.h"
#include "platform/mouse.h"

namespace kabinet::monitor {

enum class Picture_protocol { half_blocks, sixel, kitty };

struct Terminal_abilities {
  Colour_depth colours = Colour_depth::sixteen;
  Picture_protocol pictures = Picture_protocol::half_blocks;
};

struct Terminal_screen {
  enum class What { nothing, text, half_blocks, image, notice } what = What::nothing;
  Terminal_size size;
  Picture_place place;  // of the text screen or the picture
  Cell cells[text_rows][text_columns]{};  // as shown: a blinking character is a blank while off
  std::vector<Half_block> blocks;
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
// on any steady clock); the screen then remembers them as shown.
std::string update_screen(Terminal_screen& shown, const Video& video, Terminal_size size,
                          const Terminal_abilities& abilities = {}, int64_t now_ms = 0);

// The mouse driver's point (in a space of this size) under a cell of the terminal, through
// where the screen shows the display; a cell beside the picture gives its nearest edge.
platform::Pair pointer_at(const Terminal_screen& shown, int column, int row, platform::Pair space);

}  // namespace kabinet::monitor
