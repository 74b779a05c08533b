// A small fixture: a machine of the test's own with a virtual clock, no monitor, and the
// runtime started on it in this process.
#pragma once

#include <string>
#include <vector>

#include "platform/adapter.h"
#include "runtime/state.h"

namespace kabinet::testing {

Adapter& fresh_machine();  // a new machine, the runtime started on it
Adapter& fresh_canvas();   // the same, switched to the 640x350 mode

// The graphics pen, where the last graphics operation left it.
detail::Point pen();

// Row r (1-based) of the text screen: its characters as code page 866 bytes.
std::string screen_row(int row);
// The attributes of row r, one byte each.
std::string attribute_row(int row);

// A region of the canvas, a row a line, one hex digit a pixel (see pixel_rows).
std::vector<std::string> canvas_region(int x, int y, int width, int height);
// How many pixels of the canvas hold the colour.
int pixels_of_colour(int colour);

}  // namespace kabinet::testing
