// The glyph strings of the title font, indexed by character code (internal to the runtime).
#pragma once

#include <array>
#include <string_view>

namespace kabinet::detail {

// Entry 0 is empty; every other entry draws its code page 866 character with strokes of
// multiples of 4 units, from the left end of the baseline to 32 units right of it.
extern const std::array<std::string_view, 256> title_glyphs;

}  // namespace kabinet::detail
