// The words of the 640x350 picture as the runtime draws them (internal to the runtime): the
// adapter's table of titles and of the console's characters (platform/adapter.h's Words).
#pragma once

#include <cstdint>

#include "platform/adapter.h"
#include "runtime/text.h"

namespace kabinet::detail {

// The extent of the pixels a drawing set, clipped to the picture; empty until a stroke lands on it.
struct Ink_box {
  int left = pixel_width, top = pixel_height, right = -1, bottom = -1;
  // Takes in the straight line between the points, both included.
  void take(int x1, int y1, int x2, int y2);
  bool empty() const { return right < left || bottom < top; }
};

// A title drawn whole in the colour: a newer word drops every older one its ink box overlaps;
// without a free slot, one whose ink no longer holds is reused, else the oldest is dropped.
void record_title(const Ink_box& ink, int colour, const Text& text);

// The console's character just drawn at the cell (1-based) in the colour from its font rows.
void record_cell(int row, int column, uint8_t character, int colour, const uint8_t* font_rows);

// The console's rows 2 to last (1-based) move up one, as its pixels do.
void scroll_cells(int last);
// The console's row (1-based) holds no character.
void blank_cells(int row);

// An empty picture: no word, no character.
void clear_words();

}  // namespace kabinet::detail
