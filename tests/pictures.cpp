/*
 * Draws expected canvases, one colour number a byte, and compares them with actual ones. Filling
 * and text write straight into the pixels, so a later call overdraws an earlier one. The
 * comparison finds the first differing index, turns it into x and y, and cuts the surroundings out
 * of both pictures as rows of digits for the failure message.
 */
#include "tests/pictures.h"

#include <algorithm>
#include <string>

#include "platform/console_font.h"
#include "platform/cp866.h"
#include "tests/pixel_rows.h"

namespace kabinet::testing {

// Clipping needs no special case: x from -5 to 3 draws 0 to 3, and y from 400 to 500 would run
// from 400 up to 349, so nothing is drawn.
void Picture::fill(int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), 349); ++y)
    for (int x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), 639); ++x) at(x, y) = colour;
}

std::vector<std::string> Picture::region(int x, int y, int width, int height) const {
  return pixel_rows(pixels.data(), x, y, width, height);
}

// Row and column count from 1. Nothing is clipped, so the text must fit on the canvas. The loop
// relies on next_utf8 to move p on.
void Picture::text(int row, int column, std::string_view utf8, uint8_t colour) {
  const char* p = utf8.data();
  for (const char* end = p + utf8.size(); p < end; ++column) {
    const auto code = static_cast<uint8_t>(unicode_to_cp866(next_utf8(p, end)));
    for (int line = 0; line < 14; ++line)
      for (int dot = 0; dot < 8; ++dot)
        at((column - 1) * 8 + dot, (row - 1) * 14 + line) = console_font[code][line] & (0x80 >> dot) ? colour : 0;
  }
}

::testing::AssertionResult same_picture(const std::vector<uint8_t>& actual, const Picture& expected) {
  // mismatch is given no end for the second picture, so the sizes must be equal before it runs.
  if (actual.size() != expected.pixels.size()) return ::testing::AssertionFailure() << "no picture";
  const auto difference = std::mismatch(actual.begin(), actual.end(), expected.pixels.begin());
  if (difference.first == actual.end()) return ::testing::AssertionSuccess();
  const auto index = static_cast<int>(difference.first - actual.begin());
  const int x = index % 640, y = index / 640;
  const int left = std::max(x - 12, 0), top = std::max(y - 4, 0);
  auto region = [&](const std::vector<uint8_t>& pixels) {
    std::string shown;
    for (const std::string& row :
         pixel_rows(pixels.data(), left, top, std::min(x + 12, 639) - left + 1, std::min(y + 4, 349) - top + 1))
      shown += "  " + row + '\n';
    return shown;
  };
  return ::testing::AssertionFailure() << "the pictures differ first at (" << x << ", " << y << "), from (" << left
                                       << ", " << top << ")\nactual:\n"
                                       << region(actual) << "expected:\n"
                                       << region(expected.pixels);
}

}  // namespace kabinet::testing
