// The picture's rectangle, its whole-number prescale and the pointer's mapping.
#include "monitor/shared/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kabinet::monitor {

// An empty rectangle must not stretch the result with its position, so the other one is returned
// whole. Two empty ones give b, which is still empty.
Rect united(Rect a, Rect b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

Rect on_canvas(Rect area) {
  const int left = std::max(area.x, 0), top = std::max(area.y, 0);
  const int right = std::min(area.x + area.width, pixel_width), bottom = std::min(area.y + area.height, pixel_height);
  // An area wholly off the canvas becomes the plain empty rectangle, never one of negative size.
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

Rect picture_rect(Size output) {
  int width = output.width, height = output.height;
  // An output wider than 4:3 is filled in height, any other in width, each rounded to the nearest
  // pixel. For 1920x1080, 5760 exceeds 4320, so the width is 4321 / 3 = 1440 and the picture
  // starts at x = 240. The 64-bit products cannot overflow.
  if (int64_t{output.width} * 3 > int64_t{output.height} * 4)
    width = static_cast<int>((int64_t{output.height} * 4 + 1) / 3);
  else
    height = static_cast<int>((int64_t{output.width} * 3 + 2) / 4);
  width = std::min(width, output.width);
  height = std::min(height, output.height);
  return {(output.width - width) / 2, (output.height - height) / 2, width, height};
}

Size prescaled_size(Rect picture) {
  // The remainder is dropped on each axis by itself: a picture of 1440x1080 gives factors 2 and 3,
  // hence 1280x1050. Below the canvas's size the factor stays 1, so the result can be larger than
  // the picture.
  return {pixel_width * std::max(1, picture.width / pixel_width),
          pixel_height * std::max(1, picture.height / pixel_height)};
}

Size first_window_size(Size work_area, Frame frame) {
  const int across = (work_area.width - frame.left - frame.right) / 640;
  const int down = (work_area.height - frame.top - frame.bottom) / 480;
  // The smaller factor serves both axes, which keeps the window at 4:3: room for 3 across and 2
  // down gives 1280x960.
  const int factor = std::max(1, std::min(across, down));
  return {640 * factor, 480 * factor};
}

View view_of(Size window, Size output) { return {window, output, picture_rect(output)}; }

Pointer_place pointer_place(const View& view, Point window_point, Pair space) {
  // The centre of the window's point, in output pixels.
  const double x = (window_point.x + 0.5) * view.output.width / std::max(1, view.window.width);
  const double y = (window_point.y + 0.5) * view.output.height / std::max(1, view.window.height);
  const Rect& picture = view.picture;
  const bool over = x >= picture.x && x < picture.x + picture.width && y >= picture.y && y < picture.y + picture.height;
  const auto along = [](double at, int start, int length, int steps) {
    // Beside the picture the step falls below 0 or past the last one, and the clamp brings it to
    // the edge. With 640 steps over a width of 1440 from 240, x = 960.5 gives 720.5 * 640 / 1440 =
    // 320.2, so step 320.
    const int step = static_cast<int>(std::floor((at - start) * steps / std::max(1, length)));
    return std::clamp(step, 0, steps - 1);
  };
  return {{along(x, picture.x, picture.width, space.low), along(y, picture.y, picture.height, space.high)}, over};
}

Point window_point(const View& view, Pair position, Pair space) {
  const Rect& picture = view.picture;
  // The half aims at the middle of the position's block, away from its edges, before rounding
  // down: position 320 of 640 in that picture is 240 + 320.5 * 2.25 = 961.1.
  const double x = picture.x + (position.low + 0.5) * picture.width / space.low;
  const double y = picture.y + (position.high + 0.5) * picture.height / space.high;
  return {static_cast<int>(std::floor(x * view.window.width / std::max(1, view.output.width))),
          static_cast<int>(std::floor(y * view.window.height / std::max(1, view.output.height)))};
}

// Multiplying first leaves only the last fraction to the integer division: row 100 of 200 becomes
// 100 * 350 / 200 = 175. Neither side of the space may be zero.
Pair canvas_pixel(Pair position, Pair space) {
  return {position.low * pixel_width / space.low, position.high * pixel_height / space.high};
}

}  // namespace kabinet::monitor
