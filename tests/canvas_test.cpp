// The canvas: the mode switch, the line rule, boxes, clipping, ellipses, the flood fill and
// reading pixels back. Expected pictures are worked out from the rules by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/palette.h"
#include "runtime/kabinet.h"
#include "runtime/state.h"
#include "tests/machine.h"

using namespace kabinet;
using kabinet::testing::canvas_region;
using kabinet::testing::fresh_canvas;
using kabinet::testing::fresh_machine;
using kabinet::testing::pen;
using kabinet::testing::pixels_of_colour;
using Picture = std::vector<std::string>;

namespace {

TEST(Screen, SwitchingClearsAndResetsSelectingAgainKeepsThePicture) {
  Adapter& adapter = fresh_machine();
  print({"text"_t});
  screen(9);
  EXPECT_EQ(adapter.video.mode, graphics_mode);
  EXPECT_EQ(pixels_of_colour(0), pixel_width * pixel_height);
  EXPECT_TRUE(std::equal(standard_palette.begin(), standard_palette.end(), adapter.video.palette));
  EXPECT_EQ(pen().x, 320);
  EXPECT_EQ(pen().y, 175);
  EXPECT_EQ(adapter.video.cursor.row, 0);
  EXPECT_EQ(adapter.video.cursor.column, 0);

  color(4, 1);
  line(0, 20, 9, 20);
  print({"x"_t}, stay);
  screen(9);  // a program started in the mode that is already active
  EXPECT_EQ(canvas_region(0, 20, 10, 1), Picture{"4444444444"});
  EXPECT_EQ(adapter.video.palette[0], 1);
  line(0, 1, 0, 1);
  EXPECT_EQ(point(0, 1), 15);  // the drawing colour is 15 again
  EXPECT_EQ(adapter.video.cursor.column, 1);
}

struct Line_case {
  const char* name;
  int x1, y1, x2, y2;
  Picture expected;  // the region from (0, 0)
};

TEST(Line, TracesThePixelsOfTheRuleInBothDirections) {
  const Line_case cases[] = {
      {"one pixel", 1, 1, 1, 1, {"000", "0F0", "000"}},
      {"flat, rising", 0, 2, 5, 0, {"0000FF", "00FF00", "FF0000"}},
      {"steep", 0, 0, 2, 5, {"F00", "F00", "0F0", "0F0", "00F", "00F"}},
      {"steep, rising", 0, 5, 2, 0, {"00F", "00F", "0F0", "0F0", "F00", "F00"}},
      {"diagonal", 0, 0, 3, 3, {"F000", "0F00", "00F0", "000F"}},
  };
  for (const Line_case& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reversed ? ", reversed" : ""));
      fresh_canvas();
      if (reversed)
        line(c.x2, c.y2, c.x1, c.y1);
      else
        line(c.x1, c.y1, c.x2, c.y2);
      const int width = static_cast<int>(c.expected[0].size()), height = static_cast<int>(c.expected.size());
      EXPECT_EQ(canvas_region(0, 0, width, height), c.expected);
      EXPECT_EQ(pixels_of_colour(15), [&] {
        int ink = 0;
        for (const std::string& row : c.expected) ink += static_cast<int>(std::count(row.begin(), row.end(), 'F'));
        return ink;
      }());
      EXPECT_EQ(pen().x, reversed ? c.x1 : c.x2);
    }
  }
}

TEST(Line, BoxesWithTheirCornersInAnyOrderCoverTheSameRectangle) {
  const Picture filled{"000000", "0AAAA0", "0AAAA0", "0AAAA0", "000000"};
  const Picture outline{"000000", "0AAAA0", "0A00A0", "0AAAA0", "000000"};
  const int corners[][4] = {{1, 1, 4, 3}, {4, 3, 1, 1}, {1, 3, 4, 1}, {4, 1, 1, 3}};
  for (const auto& c : corners) {
    SCOPED_TRACE(::testing::Message() << c[0] << "," << c[1] << " to " << c[2] << "," << c[3]);
    fresh_canvas();
    line(c[0], c[1], c[2], c[3], 10, Line_form::filled_box);
    EXPECT_EQ(canvas_region(0, 0, 6, 5), filled);
    fresh_canvas();
    line(c[0], c[1], c[2], c[3], 10, Line_form::box);
    EXPECT_EQ(canvas_region(0, 0, 6, 5), outline);
  }
}

TEST(Line, DrawsOnlyItsVisiblePartAndLeavesThePenOutside) {
  fresh_canvas();
  line(636, 346, 650, 360, 12, Line_form::box);
  EXPECT_EQ(canvas_region(634, 344, 6, 6), (Picture{"000000", "000000", "00CCCC", "00C000", "00C000", "00C000"}));
  EXPECT_EQ(pen().x, 650);
  EXPECT_EQ(pen().y, 360);

  fresh_canvas();
  line(-1000, -1000, 1000, 1000, 9);  // a diagonal from far outside to far outside
  EXPECT_EQ(pixels_of_colour(9), pixel_height);
  EXPECT_EQ(point(349, 349), 9);
  EXPECT_EQ(point(348, 349), 0);

  fresh_canvas();
  line(-5, 3, 700, 3, 2);
  line(-5, -5, -1, 400, 2);  // entirely outside
  EXPECT_EQ(pixels_of_colour(2), pixel_width);
  line(0, 400, 0, 400, 2, Line_form::filled_box);
  EXPECT_EQ(pixels_of_colour(2), pixel_width);
}

TEST(Canvas, PointReadsBackAndCoordinatesRoundHalfToEven) {
  fresh_canvas();
  EXPECT_EQ(point(640, 0), -1);
  EXPECT_EQ(point(-1, 5), -1);
  EXPECT_EQ(point(0, 0), 0);
  pset(2.5, 3.5, 13);  // to (2, 4)
  EXPECT_EQ(point(2, 4), 13);
  pset(0.5, 1.5001, 29);  // only the low four bits of the colour count
  EXPECT_EQ(point(0, 2), 13);
  EXPECT_EQ(pen().x, 0);
  color(20);
  line(10, 10, 12, 10);
  EXPECT_EQ(point(11, 10), 4);
}

TEST(Canvas, GraphicsInTextModeIsAnIllegalFunctionCall) {
  fresh_machine();
  EXPECT_EXIT(pset(1, 1, 1), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(draw("R4"_t), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(point(1, 1), ::testing::ExitedWithCode(5), "");
}

TEST(Circle, HasTheRadiiOfTheAspectAndNoGaps) {
  fresh_canvas();
  circle(100, 100, 10, 14);
  EXPECT_EQ(point(110, 100), 14);
  EXPECT_EQ(point(90, 100), 14);
  EXPECT_EQ(point(111, 100), 0);
  EXPECT_EQ(point(100, 93), 14);
  EXPECT_EQ(point(100, 107), 14);
  EXPECT_EQ(point(100, 92), 0);
  EXPECT_EQ(pen().x, 100);
  // Closed: a fill inside stays inside.
  paint(100, 100, 3, 14);
  EXPECT_EQ(point(0, 0), 0);
  EXPECT_EQ(point(100, 100), 3);
}

// An outline of colour 13 around (2..6, 2..5) in a 9 by 8 region.
void draw_outline() { line(1, 1, 7, 6, 13, Line_form::box); }

TEST(Paint, FillsExactlyTheInsideOfAClosedOutline) {
  fresh_canvas();
  draw_outline();
  paint(4, 3, 10, 13);
  EXPECT_EQ(canvas_region(0, 0, 9, 8), (Picture{"000000000", "0DDDDDDD0", "0DAAAAAD0", "0DAAAAAD0", "0DAAAAAD0",
                                                "0DAAAAAD0", "0DDDDDDD0", "000000000"}));
  EXPECT_EQ(pixels_of_colour(10), 20);
  EXPECT_EQ(pen().x, 4);
}

TEST(Paint, RunsOutThroughAOnePixelGapButNotThroughACorner) {
  fresh_canvas();
  draw_outline();
  pset(7, 4, 0);  // a gap in the right edge
  paint(4, 3, 10, 13);
  EXPECT_EQ(pixels_of_colour(0), 0);

  fresh_canvas();
  // A diamond whose edges touch only at corners still closes.
  draw("BM6,10 E4F4G4H4"_t);
  paint(10, 8, 6, 15);
  EXPECT_EQ(canvas_region(6, 6, 9, 5), (Picture{"0000F0000", "000F6F000", "00F666F00", "0F66666F0", "F6666666F"}));
  EXPECT_EQ(point(0, 0), 0);
}

TEST(Paint, StartedOnTheBorderOrOutsideChangesNothing) {
  fresh_canvas();
  draw_outline();
  paint(1, 1, 10, 13);
  paint(-1, 3, 10, 13);
  paint(640, 3, 10, 13);
  EXPECT_EQ(pixels_of_colour(10), 0);
  EXPECT_EQ(pen().x, 640);
}

TEST(Paint, AFillWithoutBorderColourStopsAtItsOwnColour) {
  fresh_canvas();
  line(0, 100, 639, 100, 7);
  paint(5, 5, 7);
  EXPECT_EQ(pixels_of_colour(7), pixel_width * 101);
  EXPECT_EQ(point(5, 101), 0);
}

TEST(Paint, ColourZeroClearsThroughPixelsAlreadyZero) {
  fresh_canvas();
  // A ring of colour 2 with a ball of colour 12 and black around it inside.
  line(10, 10, 40, 30, 2, Line_form::box);
  line(20, 15, 30, 25, 12, Line_form::filled_box);
  line(22, 17, 28, 23, 0, Line_form::filled_box);  // a black hole in the ball
  paint(12, 12, 0, 2);
  EXPECT_EQ(pixels_of_colour(12), 0);
  EXPECT_EQ(pixels_of_colour(2), 31 * 2 + 19 * 2);
  for (const auto& row : detail::machine().video.pixels)
    for (const uint8_t pixel : row) ASSERT_LT(pixel, 16);
}

TEST(Paint, SpansCrossEveryColourButTheBorderAndSpreadOnlyIntoOtherColours) {
  // A cell outlined in colour 2 with a row of the paint colour across it and bars of colour 8
  // above and below it.
  auto cell = [] {
    fresh_canvas();
    line(0, 0, 20, 12, 2, Line_form::box);
    line(1, 6, 19, 6, 13);
    line(5, 2, 5, 5, 8);
    line(5, 7, 5, 10, 8);
  };
  cell();
  paint(10, 3, 13, 2);  // above the row: the row of 13 stops it
  EXPECT_EQ(canvas_region(0, 1, 21, 11),
            (Picture{"2DDDDDDDDDDDDDDDDDDD2", "2DDDDDDDDDDDDDDDDDDD2", "2DDDDDDDDDDDDDDDDDDD2", "2DDDDDDDDDDDDDDDDDDD2",
                     "2DDDDDDDDDDDDDDDDDDD2", "2DDDDDDDDDDDDDDDDDDD2", "200008000000000000002", "200008000000000000002",
                     "200008000000000000002", "200008000000000000002", "200000000000000000002"}));
  cell();
  paint(10, 6, 13, 2);  // on the row, already in the paint colour: it spreads both ways
  EXPECT_EQ(pixels_of_colour(13), 19 * 11);
}

TEST(Paint, FillsTheWholeScreenAroundWhatItMeets) {
  fresh_canvas();
  paint(320, 175, 12, 13);
  EXPECT_EQ(pixels_of_colour(12), pixel_width * pixel_height);
  // Pieces of border above and below the start, and a pixel already in the paint colour.
  fresh_canvas();
  line(100, 50, 200, 50, 13);
  line(0, 300, 638, 300, 13);
  pset(5, 20, 12);
  paint(320, 175, 12, 13);
  EXPECT_EQ(pixels_of_colour(13), 101 + 639);
  EXPECT_EQ(pixels_of_colour(12), pixel_width * pixel_height - 101 - 639);
}

}  // namespace
