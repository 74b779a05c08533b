// The 640x350 picture in a terminal: where it goes at 4:3, and its forms there: half-block
// characters (two picture points a cell), a sixel picture, or an image of the graphics protocol
// with image numbers. Pure; screen.cpp writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter.h"
#include "platform/palette.h"

namespace kabinet::monitor {

constexpr bool same_colour(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The terminal's size in cells and, when it tells them, in pixels (else 0).
struct Terminal_size {
  int rows = 0, columns = 0;
  int pixel_width = 0, pixel_height = 0;
  friend bool operator==(const Terminal_size&, const Terminal_size&) = default;
};

// Where a picture is shown: a rectangle of cells, and its size in the terminal's pixels.
struct Picture_place {
  int top = 0, left = 0, rows = 0, columns = 0;
  int width_px = 0, height_px = 0;
  friend bool operator==(const Picture_place&, const Picture_place&) = default;
};

// A copy of the video's picture, taken at once so that what is shown is what is remembered.
struct Picture {
  uint8_t pixels[pixel_height][pixel_width];
  uint8_t palette[16];
};

std::unique_ptr<Picture> copy_picture(const Video& video);

// The largest 4:3 rectangle of cells that fits in the terminal's first rows_available rows,
// centred; the cells' pixel size from the terminal when it tells it, else 8x16.
Picture_place place_picture(Terminal_size size, int rows_available);

inline constexpr char32_t upper_half_block = U'\u2580';

// One cell of the terminal: a character in its two colours. The upper half block shows two points
// of a picture, the upper half's colour over the lower half's.
struct Picture_cell {
  char32_t character = upper_half_block;
  Rgb foreground{}, background{};
  friend bool operator==(const Picture_cell& a, const Picture_cell& b) {
    return a.character == b.character && same_colour(a.foreground, b.foreground) &&
           same_colour(a.background, b.background);
  }
};

// The picture as place.columns x place.rows half blocks, row by row: each half the average of the
// pixels it covers, in the display colours of the picture's palette.
std::vector<Picture_cell> half_blocks(const Picture& picture, const Picture_place& place);

// The picture's colour numbers (low four bits) scaled to width x height by the nearest pixel.
std::vector<uint8_t> scaled_picture(const Picture& picture, int width, int height);

// A sixel picture of width x height colour numbers 0-15 in these display colours, 1:1 pixels.
std::string sixel_picture(const std::vector<uint8_t>& colours, int width, int height, const Rgb (&palette)[16]);

std::string base64(std::string_view bytes);

// Takes every image of the graphics protocol off the screen.
inline constexpr char kitty_delete_images[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

// The picture as 640x350 RGB data for image 1 of the graphics protocol, shown over columns x rows
// cells from the cursor, which stays where it is; sent in chunks of 4096 encoded bytes.
std::string kitty_picture(const Picture& picture, int columns, int rows);

}  // namespace kabinet::monitor
