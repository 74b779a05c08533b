// Expected pictures of the 640x350 canvas, built from the rules: filled rectangles, console text
// in the built-in font, single pixels; compared with a snapshot so that a failure shows both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kabinet::testing {

struct Picture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 350, 0);

  uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * 640 + x]; }
  // The rectangle with these corners in any order, clipped to the canvas.
  void fill(int x1, int y1, int x2, int y2, uint8_t colour);
  // A region as rows of one hex digit a pixel, as Script_run::region gives a snapshot's.
  std::vector<std::string> region(int x, int y, int width, int height) const;
  // Console text (UTF-8) from row and column on: the glyph's dots in the colour, colour 0 around.
  void text(int row, int column, std::string_view utf8, uint8_t colour);
};

// Equal, or the first differing pixel with both pictures around it as hex digits.
::testing::AssertionResult same_picture(const std::vector<uint8_t>& actual, const Picture& expected);

}  // namespace kabinet::testing
