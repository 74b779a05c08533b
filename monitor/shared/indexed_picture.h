// The machine's picture as its colour numbers: the 640x350 plane of the graphics mode, or the text
// screen drawn in the console font, with the 16 palette entries that colour it; and that picture
// as an 8-bit indexed PNG, palette index = colour number. Pure; the harness's snapshots, the
// window's screenshots and the harness's animations are made of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::monitor {

struct Indexed_picture {
  std::vector<uint8_t> numbers;  // pixel_height rows of pixel_width colour numbers, 0 to 15
  uint8_t palette[16]{};         // the 6-bit palette values of the colour numbers
  friend bool operator==(const Indexed_picture&, const Indexed_picture&) = default;
};

// Text mode: the cells in the console font, blinking characters on, in the standard palette.
// Graphics mode: the plane's low four bits (a byte above 15 that some writer of the shared memory
// left never reaches the palette), in the current palette.
Indexed_picture indexed_picture(const Video& video);

// The pixels' shape that shows 640x350 at 4:3, as a pHYs chunk gives it: pixels a unit across
// and down.
inline constexpr int four_by_three_across = 48, four_by_three_down = 35;

struct Png_shape {
  int width = pixel_width, height = pixel_height;  // scaled by nearest pixel from 640x350
  bool four_by_three_pixels = false;               // a pHYs chunk of that shape
};

// The PNG's bytes (no time stamp: the same picture gives the same bytes); empty when libpng fails.
std::string indexed_png(const Indexed_picture& picture, Png_shape shape = {});

// Row y of a picture scaled to `height` rows comes from this row of the 640x350 plane.
inline int source_row(int y, int height) { return static_cast<int>(int64_t{y} * pixel_height / height); }
inline int source_column(int x, int width) { return static_cast<int>(int64_t{x} * pixel_width / width); }

}  // namespace kabinet::monitor
