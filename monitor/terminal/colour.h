// The colours a terminal can show, and the SGR parameters that ask it for the nearest one to a
// display colour: the exact colour (truecolor), an entry of the 256-colour table, or one of the
// 16 colours of its own palette.
#pragma once

#include <string>

#include "platform/palette.h"

namespace kabinet::monitor {

enum class Colour_depth { sixteen, indexed_256, truecolor };

// From the environment a terminal sets: COLORTERM truecolor or 24bit, else a TERM naming
// 256color, else 16 colours. Either may be null.
Colour_depth colour_depth(const char* term, const char* colorterm);

// ESC [ 0 ; foreground ; background m for these colours at this depth.
std::string sgr_colours(Colour_depth depth, Rgb foreground, Rgb background);

}  // namespace kabinet::monitor
