// DRAW: each stroke scaled on its own, truncating, then drawn from the pen with the line rule.
#include "runtime/draw.h"

#include <algorithm>
#include <climits>

#include "platform/wake.h"
#include "runtime/canvas.h"
#include "runtime/draw_parser.h"

namespace kabinet {
namespace {

// A pen far off the canvas stays far off, without overflowing.
int pen_coordinate(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN / 2, INT_MAX / 2)); }

}  // namespace

namespace detail {

// Carries out each step as soon as it is parsed, so strokes ahead of a fault stay drawn. Pen,
// colour and scale live in the runtime's graphics state and carry over to the next call. ink may
// be null.
void draw_strokes(const Text& commands, Where where, Ink_box* ink) {
  require_graphics(where);
  Graphics_state& graphics = runtime.graphics;
  Draw_parser parser(commands);
  while (const std::optional<Draw_step> step = parser.next()) {
    switch (step->kind) {
      case Draw_step::stroke:
      case Draw_step::move_to: {
        // Only the displacement is divided, before the pen is added, so it truncates towards zero:
        // 5 units up at scale 6 is -30 / 4 = -7. A move_to point is not scaled.
        const Point end = step->kind == Draw_step::move_to
                              ? Point{step->x, step->y}
                              : Point{pen_coordinate(graphics.pen.x + int64_t{step->dx} * graphics.draw_scale / 4),
                                      pen_coordinate(graphics.pen.y + int64_t{step->dy} * graphics.draw_scale / 4)};
        if (!step->blind) {
          draw_line(graphics.pen, end, static_cast<uint8_t>(graphics.draw_colour));
          if (ink) ink->take(graphics.pen.x, graphics.pen.y, end.x, end.y);
        }
        // With both prefixes a stroke neither draws nor moves the pen.
        if (!step->keep_pen) graphics.pen = end;
        break;
      }
      case Draw_step::colour:
        graphics.draw_colour = step->value & 15;
        break;
      case Draw_step::scale:
        graphics.draw_scale = step->value;
        break;
      case Draw_step::fault:
        // Announced before the error is raised, because earlier strokes are already in the pixel
        // plane.
        platform::video_changed(machine());
        runtime_error(illegal_function_call, where);
    }
  }
  platform::video_changed(machine());
}

}  // namespace detail

void draw(const Text& commands, Where where) { detail::draw_strokes(commands, where, nullptr); }

}  // namespace kabinet
