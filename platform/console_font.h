// The console's character shapes in the 640x350 mode: code page 866 in 8x14 cells, one byte a
// row from the top, bit 7 the leftmost dot.
#pragma once

#include <cstdint>

namespace kabinet {

extern const uint8_t console_font[256][14];

}  // namespace kabinet
