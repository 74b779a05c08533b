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

}  // namespace kabinet::platform
