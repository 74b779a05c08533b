#include "platform/words.h"

namespace kabinet::platform {

uint32_t ink_check(const Video& video, int x, int y, int width, int height, int colour) {
  // FNV-1a over the box's rows, each a bit a pixel: set where the pixel shows the colour.
  uint32_t check = 2166136261u;
  for (int row = y; row < y + height; ++row) {
    const uint8_t* pixel = &video.pixels[row][x];
    uint8_t bits = 0;
    for (int column = 0; column < width; ++column) {
      bits = static_cast<uint8_t>(bits << 1 | ((pixel[column] & 15) == colour));
      if (column % 8 == 7 || column == width - 1) {
        check = (check ^ bits) * 16777619u;
        bits = 0;
      }
    }
  }
  return check == 0 ? 1 : check;
}

}  // namespace kabinet::platform
