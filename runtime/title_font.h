// The vector title font: one DRAW string a character code, 8 pixels wide at scale 1.
#pragma once

#include "runtime/text.h"

namespace kabinet {

// Fills the glyph table once, at start-up, before the first title.
void fill_glyph_table();

// Draws the text with the left end of its baseline at (x, y); animated, it pauses briefly
// before each glyph, like typing.
void draw_title(int x, int y, int colour, int scale, const Text& text, bool animated, Where where = Where::current());

}  // namespace kabinet
