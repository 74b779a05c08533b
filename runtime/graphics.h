// The 640 by 350 canvas in 16 colours: the display mode, pixels, lines, boxes, ellipses, flood
// fills and reading a pixel back. Coordinates are rounded to the nearest pixel, halves to even.
#pragma once

#include <optional>

#include "runtime/errors.h"

namespace kabinet {

// Selects mode 9. Switching into it clears the canvas, resets the palette and the console and
// centres the pen; selecting it again changes nothing on the screen. Either way the drawing
// colour and the DRAW colour become 15.
void screen(int mode, Where where = Where::current());

void pset(double x, double y, int colour, Where where = Where::current());

enum class Line_form { line, box, filled_box };

// Without a colour, the drawing colour; the pen ends at (x2, y2).
void line(double x1, double y1, double x2, double y2, std::optional<int> colour = std::nullopt,
          Line_form form = Line_form::line, Where where = Where::current());

// An ellipse outline with the aspect 0.73: horizontal radius r, vertical radius 0.73 r.
void circle(double x, double y, double radius, std::optional<int> colour = std::nullopt,
            Where where = Where::current());

// Flood fill from (x, y) up to the border colour (the paint colour when omitted).
void paint(double x, double y, std::optional<int> paint_colour = std::nullopt,
           std::optional<int> border_colour = std::nullopt, Where where = Where::current());

// The colour number at (x, y), or -1 outside the canvas.
int point(double x, double y, Where where = Where::current());

}  // namespace kabinet
