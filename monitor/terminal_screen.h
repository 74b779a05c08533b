// What a terminal shows of the machine's text screen, and the bytes that bring it to the
// adapter's picture: only the cells that differ are written, centred in a larger terminal, and a
// notice stands in for what cannot be shown.
#pragma once

#include <cstdint>
#include <string>

#include "platform/adapter.h"

namespace kabinet::monitor {

struct Terminal_size {
  int rows = 0, columns = 0;
  friend bool operator==(const Terminal_size&, const Terminal_size&) = default;
};

struct Terminal_screen {
  enum class What { nothing, picture, notice } what = What::nothing;
  Terminal_size size;
  Cell cells[text_rows][text_columns]{};
  std::string notice;
  int attribute = -1;  // the terminal's current colours, -1 when its defaults
  bool cursor_visible = false;
  int cursor_row = -1, cursor_column = -1;
  int cursor_shape = 0;  // the last DECSCUSR shape sent, none yet
  uint32_t bells = 0;
};

// The bytes that make a terminal of this size show the video; the screen then remembers them as
// shown.
std::string update_screen(Terminal_screen& shown, const Video& video, Terminal_size size);

}  // namespace kabinet::monitor
