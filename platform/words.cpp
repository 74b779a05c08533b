#include "platform/words.h"

namespace kabinet::platform {

uint32_t ink_check(const Video& video, int x, int y, int width, int height, int colour) {
  uint32_t check = ink_check_start;
  for (int row = y; row < y + height; ++row) {
    const uint8_t* pixel = &video.pixels[row][x];
    uint8_t bits = 0;
    for (int column = 0; column < width; ++column) {
      bits = static_cast<uint8_t>(bits << 1 | ((pixel[column] & 15) == colour));
      if (column % 8 == 7 || column == width - 1) {
        check = ink_check_step(check, bits);
        bits = 0;
      }
    }
  }
  return ink_check_end(check);
}

}  // namespace kabinet::platform
