// The console's text in the 640x350 picture, read back for a terminal that can only show it in
// characters: a cell of the 80x25 grid whose 8x14 pixels are exactly a glyph of the console font
// in two colours is that character in those colours. Pure.
#pragma once

#include <vector>

#include "monitor/terminal/picture.h"

namespace kabinet::monitor {

// The picture as the console's 80x25 cells, row by row: a cell that shows a glyph as that
// character, a cell of one colour as a blank, every other cell as a half block of its upper and
// lower seven lines. Where Latin and
// Cyrillic letters share a glyph (a, е, о, Н, З and others), the letters nearest in the row
// decide, and a three beside letters is З.
std::vector<Picture_cell> console_cells(const Picture& picture);

}  // namespace kabinet::monitor
