// Pixels shown as text, so that a failing test prints both pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::testing {

// The region of a 640x350 plane of colour numbers (row by row) as rows of one hex digit a pixel,
// '?' for a value above 15. The region must lie on the canvas.
inline std::vector<std::string> pixel_rows(const uint8_t* plane, int x, int y, int width, int height) {
  std::vector<std::string> rows;
  for (int row = y; row < y + height; ++row) {
    std::string digits;
    for (int column = x; column < x + width; ++column) {
      const uint8_t colour = plane[row * pixel_width + column];
      digits += colour < 16 ? "0123456789ABCDEF"[colour] : '?';
    }
    rows.push_back(digits);
  }
  return rows;
}

}  // namespace kabinet::testing
