// DRAW: reading strings into steps (a table), and the strokes' pixels, scaling, prefixes and
// faults on the canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/draw_parser.h"
#include "runtime/kabinet.h"
#include "runtime/state.h"
#include "tests/machine.h"

using namespace kabinet;
using kabinet::detail::Draw_parser;
using kabinet::detail::Draw_step;
using kabinet::testing::canvas_region;
using kabinet::testing::fresh_canvas;
using kabinet::testing::fresh_machine;
using kabinet::testing::pen;
using kabinet::testing::pixels_of_colour;
using Picture = std::vector<std::string>;

namespace {

// A step written short: "stroke 3,-3 BN", "move 10,20", "colour 1", "scale 255", "fault".
std::string describe(const Draw_step& step) {
  // The suffix has B before N whatever the order in the string, and when it is empty the space
  // before it goes too.
  std::string flags = std::string(step.blind ? "B" : "") + (step.keep_pen ? "N" : "");
  switch (step.kind) {
    case Draw_step::stroke:
      // Strokes are relative and moves absolute. A sign before x decides which one M gives:
      // "M-5,3" is "stroke -5,3", but "M5,-3" is "move 5,-3".
      return "stroke " + std::to_string(step.dx) + "," + std::to_string(step.dy) + (flags.empty() ? "" : " " + flags);
    case Draw_step::move_to:
      return "move " + std::to_string(step.x) + "," + std::to_string(step.y) + (flags.empty() ? "" : " " + flags);
    case Draw_step::colour:
      return "colour " + std::to_string(step.value);
    case Draw_step::scale:
      return "scale " + std::to_string(step.value);
    case Draw_step::fault:
      return "fault";
  }
  return "?";
}

// Collects steps until next() returns an empty optional. The parser must therefore stop after a
// fault as well as at the end: "R4 ;5" has to give a stroke and one fault, with nothing behind it.
std::vector<std::string> steps_of(const char* commands) {
  std::vector<std::string> steps;
  Draw_parser parser(commands);
  while (const auto step = parser.next()) steps.push_back(describe(*step));
  return steps;
}

struct Parse_case {
  const char* commands;
  std::vector<std::string> steps;
};

// Lengths are reported before scaling, and a missing one counts as 1. The range is checked before
// the direction's sign is applied: U32768 is a fault, while U-32768 is accepted and becomes dy
// 32768.
TEST(DrawParser, ReadsTheLanguage) {
  const Parse_case cases[] = {
      {"", {}},
      {" ,; ", {}},
      {"U32D4L8R12", {"stroke 0,-32", "stroke 0,4", "stroke -8,0", "stroke 12,0"}},
      {"E4F4G4H4", {"stroke 4,-4", "stroke 4,4", "stroke -4,4", "stroke -4,-4"}},
      {"u", {"stroke 0,-1"}},
      {"U-4", {"stroke 0,4"}},
      {"r+8", {"stroke 8,0"}},
      {"BR8NU32", {"stroke 8,0 B", "stroke 0,-32 N"}},
      {"BNE4", {"stroke 4,-4 BN"}},
      {"BM 200, 15C 10S 1", {"move 200,15 B", "colour 10", "scale 1"}},
      {"BM200,15C10S1", {"move 200,15 B", "colour 10", "scale 1"}},
      {"M-5,3", {"stroke -5,3"}},
      {"M5,-3", {"move 5,-3"}},
      {"BC1R", {"colour 1", "stroke 1,0"}},  // C clears the prefix
      {"C17", {"colour 17"}},
      {"S255", {"scale 255"}},
      {"\tR 4 ;\n D4", {"stroke 4,0", "stroke 0,4"}},
      {"R4X", {"stroke 4,0", "fault"}},
      {"R4 ;5", {"stroke 4,0", "fault"}},
      {"A1", {"fault"}},
      {"C", {"fault"}},
      {"C-1", {"fault"}},
      {"S0", {"fault"}},
      {"S256", {"fault"}},
      {"M5", {"fault"}},
      {"M5,", {"fault"}},
      {"M,5", {"fault"}},
      {"U32768", {"fault"}},
      {"U-32768", {"stroke 0,32768"}},
      {"U-", {"fault"}},
      {"U99999999999", {"fault"}},
  };
  for (const Parse_case& c : cases) EXPECT_EQ(steps_of(c.commands), c.steps) << '"' << c.commands << '"';
}

// The B prefix places the pen without drawing, so no stray line enters the pixel counts. x must
// not be negative, since a sign there would make the move relative.
void fresh_canvas_at(int x, int y) {
  fresh_canvas();
  draw(Text("BM" + std::to_string(x) + "," + std::to_string(y)));
}

// A length is multiplied by the scale, divided by 4 and truncated: S3L5 gives 15 / 4 = 3, so the
// pen ends at 97 with 4 pixels drawn. S1U gives 0, which still draws the one pixel under the pen.
// Absolute moves are not scaled.
TEST(Draw, ScalesEachStrokeTruncatingAndDrawsBothEnds) {
  struct Stroke_case {
    const char* commands;
    int pixels;        // drawn in colour 15
    int pen_x, pen_y;  // from (100, 100)
  };
  const Stroke_case cases[] = {
      {"S1BR8", 0, 102, 100},   {"S1R8", 3, 102, 100},    {"S1NU32", 9, 100, 100},    {"U", 2, 100, 99},
      {"S1U", 1, 100, 100},     {"S1R2", 1, 100, 100},    {"S1R6", 2, 101, 100},      {"S8R4", 9, 108, 100},
      {"S1G4", 2, 99, 101},     {"S3L5", 4, 97, 100},     {"M110,100", 11, 110, 100}, {"BM5,-50", 0, 5, -50},
      {"S2M+8,-4", 5, 104, 98}, {"BM-50,-50", 0, 50, 50},
  };
  for (const Stroke_case& c : cases) {
    SCOPED_TRACE(c.commands);
    // Must restore the scale as well as the picture: "U" runs after "S1NU32" and expects a full
    // step of one pixel.
    fresh_canvas_at(100, 100);
    draw(Text(c.commands));
    EXPECT_EQ(pixels_of_colour(15), c.pixels);
    EXPECT_EQ(pen().x, c.pen_x);
    EXPECT_EQ(pen().y, c.pen_y);
  }
}

TEST(Draw, ColourAndScaleHoldForLaterStrings) {
  fresh_canvas_at(10, 10);
  draw("C17S1"_t);
  draw("R8"_t);
  // Scale 1 turns R8 into 2 steps, so x 10 to 12 are drawn, with a blank pixel on either side.
  // Colour 17 shows as 1 on the 16-colour canvas.
  EXPECT_EQ(canvas_region(9, 10, 5, 1), Picture{"01110"});
  fresh_machine();
  screen(9);  // the colour goes back to 15; the scale is the program's own
  EXPECT_EQ(detail::runtime.graphics.draw_colour, 15);
  EXPECT_EQ(detail::runtime.graphics.draw_scale, 4);
}

TEST(Draw, StrokesOffTheCanvasDrawTheirVisiblePartAndTheShapeGoesOn) {
  fresh_canvas_at(636, 10);
  draw("R8D4L8"_t);  // out of the right edge and back in
  // The pen runs from 636 to 644, down 4 and back, so just x 636 to 639 of the two horizontal
  // strokes show. A pen stopped at the edge would end further left than 636.
  EXPECT_EQ(canvas_region(634, 10, 6, 5), (Picture{"00FFFF", "000000", "000000", "000000", "00FFFF"}));
  EXPECT_EQ(pen().x, 636);
  EXPECT_EQ(pen().y, 14);
}

TEST(Draw, AFaultIsAnIllegalFunctionCallAfterTheCommandsBeforeIt) {
  for (const char* commands : {"R4 5", "S0", "C", "M10", "U32768", "T4"}) {
    SCOPED_TRACE(commands);
    fresh_canvas_at(300, 200);
    // The fault ends the process with code 5, so the drawing runs in a child process; the empty
    // pattern accepts whatever it writes to stderr.
    EXPECT_EXIT(draw(Text(std::string("D2") + commands)), ::testing::ExitedWithCode(5), "");
    // D2 covers y 200 to 202 and leaves 203 blank, which proves that commands ahead of the fault
    // are carried out.
    EXPECT_EQ(canvas_region(300, 200, 1, 4), (Picture{"F", "F", "F", "0"}));  // drawn by the test's child
  }
}

}  // namespace
