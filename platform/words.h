// The check value of a word's ink, the same for the program that records the word and the monitor
// that reads it back.
#pragma once

#include <cstdint>

#include "platform/adapter.h"

namespace kabinet::platform {

// Of the pixels in the box that show the colour (low four bits), and of those alone, so that what
// is drawn around the ink in other colours (a grid through a number's blanks, a neighbour's box)
// leaves it as it is; never 0. The box must lie on the picture.
uint32_t ink_check(const Video& video, int x, int y, int width, int height, int colour);

// The steps of ink_check, for a writer that knows the bits without reading the pixels back (the
// console, from its font): FNV-1a over the box's rows, each row's bits in bytes, the first pixel in
// the highest bit of its byte, a row's last byte filled from the low end.
inline constexpr uint32_t ink_check_start = 2166136261u;
inline uint32_t ink_check_step(uint32_t check, uint8_t bits) { return (check ^ bits) * 16777619u; }
inline uint32_t ink_check_end(uint32_t check) { return check == 0 ? 1 : check; }

}  // namespace kabinet::platform
