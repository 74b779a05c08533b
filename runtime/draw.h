// DRAW strings: pen strokes (U D L R E F G H, M x,y), the prefixes B (move only) and N (keep
// the pen), the colour C and the scale S in quarters. Errors are illegal function calls.
#pragma once

#include "runtime/text.h"

namespace kabinet {

void draw(const Text& commands, Where where = Where::current());

}  // namespace kabinet
