// draw_title: the set-up string, the pen carried from glyph to glyph, clipping, and the metrics
// the programs place their titles by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/kabinet.h"
#include "runtime/state.h"
#include "tests/machine.h"

using namespace kabinet;
using kabinet::testing::canvas_region;
using kabinet::testing::fresh_canvas;
using kabinet::testing::pen;
using kabinet::testing::pixels_of_colour;
using Picture = std::vector<std::string>;

namespace {

// Every test starts here, so no ink, pen position or colour from an earlier title can reach its
// checks.
void fresh_titles() {
  fresh_canvas();
  fill_glyph_table();
}

// The smallest box around the pixels of the colour: left, top, right, bottom.
std::vector<int> ink_box(int colour) {
  // The box starts inside out, so the first matching pixel sets all four edges. With no such pixel
  // it comes back as 640, 350, -1, -1. Right and bottom are the last inked column and row, not one
  // past them.
  std::vector<int> box{640, 350, -1, -1};
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x)
      if (detail::machine().video.pixels[y][x] == colour)
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  return box;
}

// A glyph ends 32 units right of its start, and scale 1 draws four units to a pixel, hence 8
// pixels: two letters take the pen from 100 to 116. Byte 0 has an empty glyph and leaves the pen
// where it is.
TEST(Title, SetsUpThePenColourAndScaleAndCarriesThePenEightPixelsAGlyph) {
  const struct {
    const char* name;
    Text text;
    int pen_x;
    int pixels;  // drawn, or -1 for some
  } cases[] = {
      {"empty", ""_t, 100, 0},
      {"a blank", " "_t, 108, 0},
      {"byte 0", Text(std::string(1, '\0')), 100, 0},
      {"two letters", "Ая"_t, 116, -1},
      {"the mask box", Text("\n"), 108, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_titles();
    draw_title(100, 50, 12, 1, c.text, false);
    EXPECT_EQ(pen().x, c.pen_x);
    EXPECT_EQ(pen().y, 50);
    if (c.pixels >= 0) {
      EXPECT_EQ(pixels_of_colour(12), c.pixels);
    } else {
      EXPECT_GT(pixels_of_colour(12), 0);
    }
    // Checked for the empty text too: the set-up takes effect even when no glyph follows.
    EXPECT_EQ(detail::runtime.graphics.draw_colour, 12);
    EXPECT_EQ(detail::runtime.graphics.draw_scale, 1);
  }
}

// The baseline is row 100. Ten digits end at 278: nine advances of 8, then 6 to the last inked
// column.
TEST(Title, GlyphsStandInTheirCellsAtTheirHeights) {
  const struct {
    const char* name;
    Text text;
    std::vector<int> box;  // left, top, right, bottom of the ink, for the pen at (200, 100)
  } cases[] = {
      {"capitals", "НПШ"_t, {200, 92, 222, 100}},    {"digits", "0123456789"_t, {200, 92, 278, 100}},
      {"lower case", "нпш"_t, {200, 95, 222, 100}},  {"descender", "р"_t, {200, 95, 206, 103}},
      {"mask box", Text("\n"), {200, 90, 208, 104}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_titles();
    draw_title(200, 100, 7, 1, c.text, false);
    EXPECT_EQ(ink_box(7), c.box);
  }
}

TEST(Title, DrawingTheSameTextTwiceGivesTheSamePixels) {
  fresh_titles();
  draw_title(10, 30, 14, 1, "Магические квадраты"_t, false);
  const Picture once = canvas_region(0, 0, 200, 40);
  // Drawn over the first without clearing. The 19 glyphs end at x = 162, so a second title begun
  // at the leftover pen would show inside the region.
  draw_title(10, 30, 14, 1, "Магические квадраты"_t, false);
  EXPECT_EQ(canvas_region(0, 0, 200, 40), once);
}

TEST(Title, RunningPastTheRightEdgeDrawsTheVisiblePart) {
  fresh_titles();
  // The first letter fills columns 632 to 639; the second lies wholly beyond the canvas.
  draw_title(632, 20, 9, 1, "ШШ"_t, false);
  EXPECT_EQ(canvas_region(632, 12, 8, 9), (Picture{"99000990", "99000990", "99090990", "99090990", "99090990",
                                                   "99090990", "99090990", "99090990", "99999990"}));
  // Clipping drops ink, not movement: 632 + 2 * 8.
  EXPECT_EQ(pen().x, 648);
}

}  // namespace
