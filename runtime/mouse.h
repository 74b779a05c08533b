// The mouse driver's service: a function number and three values in, the four values the driver
// leaves out.
#pragma once

namespace kabinet {

struct Mouse_registers {
  int status = 0;      // reset: -1 when a mouse exists
  int buttons = 0;     // bit 0 left, bit 1 right, bit 2 middle
  int horizontal = 0;  // x, or a minimum
  int vertical = 0;    // y, or a maximum
  friend bool operator==(const Mouse_registers&, const Mouse_registers&) = default;
};

// Functions: 0 reset (pointer hidden, limits the whole screen, pointer at its centre), 1 show,
// 2 hide, 3 buttons and position, 4 place the pointer (kept within the limits), 7 and 8 the
// horizontal and vertical limits (the pointer is moved into them at once). Any other function,
// and every function on a machine without a mouse, changes nothing and returns what it was given.
Mouse_registers mouse_call(int function, int buttons = 0, int horizontal = 0, int vertical = 0);

}  // namespace kabinet
