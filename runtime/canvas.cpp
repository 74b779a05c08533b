// The canvas: screen, pset, line with its boxes, circle and point.
#include "runtime/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/palette.h"
#include "platform/wake.h"
#include "runtime/console.h"
#include "runtime/graphics.h"
#include "runtime/numbers.h"

namespace kabinet {
namespace detail {
namespace {

Graphics_state& graphics() { return runtime.graphics; }

// One pixel a step along the major axis; the minor axis moves when the decision value is not
// negative. Steps whose major coordinate lies off the canvas are skipped without being traced,
// so a line of any length costs at most one step a pixel of the canvas.
void trace_line(Point from, Point to, uint8_t colour) {
  if (to.x < from.x) std::swap(from, to);
  const int64_t dx = to.x - from.x;
  const int64_t dy = std::abs(static_cast<int64_t>(to.y) - from.y);
  const int y_step = to.y >= from.y ? 1 : -1;
  const bool x_major = dx >= dy;
  const int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
  // The major coordinate at step k is start + k * direction; keep k where it is on the canvas.
  const int64_t start = x_major ? from.x : from.y;
  const int direction = x_major ? 1 : y_step;
  const int64_t limit = x_major ? pixel_width - 1 : pixel_height - 1;
  int64_t first = 0, last = major;
  if (direction > 0) {
    first = std::max<int64_t>(first, -start);
    last = std::min<int64_t>(last, limit - start);
  } else {
    first = std::max<int64_t>(first, start - limit);
    last = std::min<int64_t>(last, start);
  }
  if (first > last) return;
  // After k steps the minor axis has moved floor((2 k minor + major) / (2 major)) pixels.
  int64_t moved = major == 0 ? 0 : (2 * first * minor + major) / (2 * major);
  int64_t decision = 2 * minor - major + 2 * first * minor - 2 * major * moved;
  for (int64_t k = first; k <= last; ++k) {
    const int64_t major_at = start + k * direction;
    if (x_major)
      plot(static_cast<int>(major_at), static_cast<int>(from.y + y_step * moved), colour);
    else
      plot(static_cast<int>(from.x + moved), static_cast<int>(major_at), colour);
    if (decision < 0) {
      decision += 2 * minor;
    } else {
      decision += 2 * (minor - major);
      ++moved;
    }
  }
}

// The midpoint ellipse in integers, doubled so that the half steps stay whole: the first region
// while the slope is flatter than 45 degrees, then the second, four symmetric points a step.
void trace_ellipse(Point centre, int64_t rx, int64_t ry, uint8_t colour) {
  auto plot_four = [&](int64_t x, int64_t y) {
    const int left = static_cast<int>(centre.x - x), right = static_cast<int>(centre.x + x);
    const int top = static_cast<int>(centre.y - y), bottom = static_cast<int>(centre.y + y);
    plot(right, bottom, colour);
    plot(left, bottom, colour);
    plot(right, top, colour);
    plot(left, top, colour);
  };
  const int64_t rx2 = rx * rx, ry2 = ry * ry;
  int64_t x = 0, y = ry;
  // 4 times the midpoint function at (x + 1, y - 1/2).
  int64_t p = 4 * ry2 - 4 * rx2 * ry + rx2;
  while (ry2 * x < rx2 * y) {
    plot_four(x, y);
    ++x;
    if (p < 0) {
      p += 4 * ry2 * (2 * x + 1);
    } else {
      --y;
      p += 4 * ry2 * (2 * x + 1) - 8 * rx2 * y;
    }
  }
  // 4 times the midpoint function at (x + 1/2, y - 1).
  p = ry2 * (2 * x + 1) * (2 * x + 1) + 4 * rx2 * (y - 1) * (y - 1) - 4 * rx2 * ry2;
  while (y >= 0) {
    plot_four(x, y);
    --y;
    if (p > 0) {
      p += 4 * rx2 * (1 - 2 * y);
    } else {
      ++x;
      p += 8 * ry2 * x + 4 * rx2 * (1 - 2 * y);
    }
  }
}

void changed() { platform::video_changed(machine()); }

}  // namespace

void require_graphics(Where where) {
  if (machine().video.mode != graphics_mode) runtime_error(illegal_function_call, where);
}

Point canvas_point(double x, double y, Where where) { return Point{whole_number(x, where), whole_number(y, where)}; }

uint8_t colour_or_drawing_colour(std::optional<int> colour) {
  return static_cast<uint8_t>(colour.value_or(graphics().drawing_colour) & 15);
}

void draw_run(int y, int x1, int x2, uint8_t colour) {
  if (y < 0 || y >= pixel_height) return;
  if (x2 < x1) std::swap(x1, x2);
  x1 = std::max(x1, 0);
  x2 = std::min(x2, pixel_width - 1);
  if (x1 <= x2) std::memset(&machine().video.pixels[y][x1], colour, static_cast<std::size_t>(x2 - x1 + 1));
}

void draw_line(Point from, Point to, uint8_t colour) {
  if (from.y == to.y)
    draw_run(from.y, from.x, to.x, colour);
  else
    trace_line(from, to, colour);
}

void fill_box(Point corner, Point opposite, uint8_t colour) {
  const int top = std::max(std::min(corner.y, opposite.y), 0);
  const int bottom = std::min(std::max(corner.y, opposite.y), pixel_height - 1);
  if (top > bottom) return;
  if (std::min(corner.x, opposite.x) <= 0 && std::max(corner.x, opposite.x) >= pixel_width - 1) {
    // Whole rows lie one after another in the plane: one write for all of them.
    std::memset(machine().video.pixels[top], colour, std::size_t{pixel_width} * (bottom - top + 1));
    return;
  }
  for (int y = top; y <= bottom; ++y) draw_run(y, corner.x, opposite.x, colour);
}

void reset_palette() { std::copy(standard_palette.begin(), standard_palette.end(), machine().video.palette); }

}  // namespace detail

using detail::graphics;

void screen(int mode, Where where) {
  if (mode != graphics_mode) runtime_error(illegal_function_call, where);
  Video& video = detail::machine().video;
  if (video.mode != graphics_mode) {
    video.mode = graphics_mode;
    detail::reset_palette();
    video.border = 0;
    detail::runtime.console = detail::Console_state{};
    cls();
  }
  graphics().drawing_colour = 15;
  graphics().draw_colour = 15;
  detail::changed();
}

void pset(double x, double y, int colour, Where where) {
  detail::require_graphics(where);
  const detail::Point at = detail::canvas_point(x, y, where);
  detail::plot(at.x, at.y, static_cast<uint8_t>(colour & 15));
  graphics().pen = at;
  detail::changed();
}

void line(double x1, double y1, double x2, double y2, std::optional<int> colour, Line_form form, Where where) {
  detail::require_graphics(where);
  const detail::Point from = detail::canvas_point(x1, y1, where), to = detail::canvas_point(x2, y2, where);
  const uint8_t ink = detail::colour_or_drawing_colour(colour);
  switch (form) {
    case Line_form::line:
      detail::draw_line(from, to, ink);
      break;
    case Line_form::box:
      detail::draw_run(from.y, from.x, to.x, ink);
      detail::draw_run(to.y, from.x, to.x, ink);
      detail::draw_line({from.x, from.y}, {from.x, to.y}, ink);
      detail::draw_line({to.x, from.y}, {to.x, to.y}, ink);
      break;
    case Line_form::filled_box:
      detail::fill_box(from, to, ink);
      break;
  }
  graphics().pen = to;
  detail::changed();
}

void circle(double x, double y, double radius, std::optional<int> colour, Where where) {
  detail::require_graphics(where);
  const detail::Point centre = detail::canvas_point(x, y, where);
  if (!(radius >= 0)) runtime_error(illegal_function_call, where);
  const int horizontal = std::max(whole_number(radius, where), 1);
  const int vertical = std::max(whole_number(radius * 0.73f, where), 1);
  detail::trace_ellipse(centre, horizontal, vertical, detail::colour_or_drawing_colour(colour));
  graphics().pen = centre;
  detail::changed();
}

int point(double x, double y, Where where) {
  detail::require_graphics(where);
  const detail::Point at = detail::canvas_point(x, y, where);
  graphics().pen = at;
  return detail::on_canvas(at.x, at.y) ? detail::machine().video.pixels[at.y][at.x] & 15 : -1;
}

}  // namespace kabinet
