// Drawing on the pixel plane, clipped to the canvas (internal to the runtime): the pieces that
// the graphics operations, DRAW, the console and the flood fill share.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/errors.h"
#include "runtime/state.h"
#include "runtime/words.h"

namespace kabinet::detail {

// Graphics operations in text mode are illegal function calls.
void require_graphics(Where where);

// A point of the program's coordinates: rounded, halves to even, as a whole number.
Point canvas_point(double x, double y, Where where);

// The colour given, else the drawing colour, as a colour number.
uint8_t colour_or_drawing_colour(std::optional<int> colour);

inline bool on_canvas(int x, int y) { return x >= 0 && x < pixel_width && y >= 0 && y < pixel_height; }

inline void plot(int x, int y, uint8_t colour) {
  if (on_canvas(x, y)) machine().video.pixels[y][x] = colour;
}

// The run of row y from x1 to x2 (in either order), as one write.
void draw_run(int y, int x1, int x2, uint8_t colour);

// The straight line from one point to the other, both included.
void draw_line(Point from, Point to, uint8_t colour);

// Every pixel of the rectangle with these corners, edges included.
void fill_box(Point corner, Point opposite, uint8_t colour);

// DRAW's commands, each stroke's line taken into the ink box when there is one.
void draw_strokes(const Text& commands, Where where, Ink_box* ink);

// Resets the palette to the standard one.
void reset_palette();

}  // namespace kabinet::detail
