// The words of the 640x350 picture as the runtime draws them (internal to the runtime): the
// adapter's table of titles and of the console's characters (platform/adapter.h's Words).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/adapter.h"
#include "runtime/text.h"

namespace kabinet::detail {

// The extent of the strokes of a drawing, the picture's edges aside: empty until a stroke is taken.
struct Ink_box {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  // Takes in the straight line between the points, both included.
  void take(int x1, int y1, int x2, int y2) {
    left = std::min({left, x1, x2}), right = std::max({right, x1, x2});
    top = std::min({top, y1, y2}), bottom = std::max({bottom, y1, y2});
  }
};

// A title drawn whole in the colour, its ink the part of the box on the picture: a newer word drops every older one its
// ink box overlaps; without a free slot, one whose ink no longer holds is reused, else the oldest is dropped.
void record_title(const Ink_box& ink, int colour, const Text& text);

// The console's character just drawn at the cell (1-based) in the colour, from the console font.
void record_cell(int row, int column, uint8_t character, int colour);

// The console's rows 2 to last (1-based) move up one, as its pixels do.
void scroll_cells(int last);
// The console's row (1-based) holds no character.
void blank_cells(int row);

// An empty picture: no word, no character.
void clear_words();

}  // namespace kabinet::detail
