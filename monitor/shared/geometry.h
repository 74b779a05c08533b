// Where the picture goes in the window: the 640x350 canvas shown at 4:3, as large as the window
// allows and centred, black around it; the host's pointer mapped to the driver's coordinates and
// back. The window's own coordinates may differ from its pixels (a high-density display).
#pragma once

#include "platform/mouse.h"

namespace kabinet::monitor {

using platform::Pair;

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The smallest rectangle that holds both (an empty one, of no width or height, holds nothing).
Rect united(Rect a, Rect b);
// The part of a rectangle that lies on the 640x350 canvas.
Rect on_canvas(Rect area);

// The window manager's frame around a window.
struct Frame {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The largest 4:3 rectangle in the output, centred.
Rect picture_rect(Size output);

// The canvas scaled by a whole number on each axis, the largest that fits the picture (at least
// once): every canvas pixel becomes the same block, and only the last step to the picture's
// size is filtered, so no pixel is blurred more than its edge.
Size prescaled_size(Rect picture);

// The first window: the largest whole multiple of 640x480 whose window, frame included, fits the
// desktop's work area; at least 640x480.
Size first_window_size(Size work_area, Frame frame);

struct View {
  Size window;  // in the window's coordinates, as the pointer's events give them
  Size output;  // in pixels
  Rect picture;
};

View view_of(Size window, Size output);

struct Pointer_place {
  Pair position;  // in the driver's space; a point beside the picture is taken to its nearest edge
  bool over_picture = false;
};

// Where the host's pointer at a point of the window is in a driver space (640x350 or 640x200).
Pointer_place pointer_place(const View& view, Point window_point, Pair space);

// The point of the window at the centre of a driver position: where the host's pointer goes when
// the program places the pointer.
Point window_point(const View& view, Pair position, Pair space);

// The canvas pixel at a driver position.
Pair canvas_pixel(Pair position, Pair space);

}  // namespace kabinet::monitor
