#include "platform/words.h"

#include <bit>
#include <cstring>

namespace kabinet::platform {
namespace {

// Eight pixels' bits at once: set where the pixel's low four bits are the colour, the first
// pixel in the highest bit.
uint8_t eight_bits(const uint8_t* pixel, uint64_t colours) {
  uint64_t eight;
  std::memcpy(&eight, pixel, sizeof eight);
  const uint64_t differ = (eight ^ colours) & 0x0F0F0F0F0F0F0F0Full;
  // A byte of at most 15 plus 127 reaches its top bit exactly when it is not 0.
  const uint64_t same = ~(differ + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
  // Byte i's bit moves to bit 63 - i of the product, and nothing else lands in its top byte.
  return static_cast<uint8_t>(((same >> 7) * 0x8040201008040201ull) >> 56);
}

}  // namespace

uint32_t ink_check(const Video& video, int x, int y, int width, int height, int colour) {
  static_assert(std::endian::native == std::endian::little, "the first pixel is the lowest byte");
  const uint64_t colours = 0x0101010101010101ull * static_cast<uint8_t>(colour & 15);
  uint32_t check = ink_check_start;
  for (int row = y; row < y + height; ++row) {
    const uint8_t* pixel = &video.pixels[row][x];
    int column = 0;
    for (; column + 8 <= width; column += 8) check = ink_check_step(check, eight_bits(pixel + column, colours));
    if (column == width) continue;
    uint8_t bits = 0;
    for (; column < width; ++column) bits = static_cast<uint8_t>(bits << 1 | ((pixel[column] & 15) == colour));
    check = ink_check_step(check, bits);
  }
  return ink_check_end(check);
}

}  // namespace kabinet::platform
