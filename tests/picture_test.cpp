// The window's picture of the adapter: the canvas through the palette, the text screen through
// the console font in the standard colours, blink, the hardware cursor and the driver's arrow.
#include "monitor/shared/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/console_font.h"
#include "platform/mouse.h"
#include "platform/palette.h"

namespace kabinet::monitor {
namespace {

// The smallest rectangle that holds every pixel in which two pictures differ.
Rect changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Starts empty, and united has to take an empty rectangle as nothing, or the area would reach
  // back to pixel 0,0. Equal pictures give Rect{}.
  Rect area{};
  for (int y = 0; y < pixel_height; ++y)
    for (int x = 0; x < pixel_width; ++x)
      if (a[y * pixel_width + x] != b[y * pixel_width + x]) area = united(area, {x, y, 1, 1});
  return area;
}

// The display colours as the rules fix them: two thirds 0xAA, one third 0x55.
constexpr uint32_t black = 0xFF000000, blue = 0xFF0000AA, brown = 0xFFAA5500, light_grey = 0xFFAAAAAA,
                   yellow = 0xFFFFFF55, white = 0xFFFFFFFF, red = 0xFFAA0000;

// Each test gets a blank text screen in light grey on black, the standard palette, and a picture
// that has drawn nothing yet, so its first draw is whole. A test changes the video directly, calls
// draw, then looks at the pixels.
struct Picture_fixture : testing::Test {
  std::unique_ptr<Video> video = std::make_unique<Video>();
  Picture picture;

  Picture_fixture() {
    video->mode = text_mode;
    for (auto& row : video->cells)
      for (Cell& cell : row) cell = Cell{' ', 0x07};
    std::copy(standard_palette.begin(), standard_palette.end(), video->palette);
  }
  uint32_t at(int x, int y) const { return picture.pixels()[y * pixel_width + x]; }
  Rect draw(Blink blink = {}, Rect arrow = {}) { return picture.update(*video, blink, arrow); }
  std::vector<uint32_t> pixels() const { return {picture.pixels(), picture.pixels() + pixel_width * pixel_height}; }

  // Every pixel of a text cell: the glyph's dots in the foreground, the rest in the background.
  void expect_cell(int row, int column, uint8_t character, uint32_t foreground, uint32_t background) {
    // The cell at row 2, column 3 begins at pixel 24,28. A glyph's leftmost dot is the high bit
    // 0x80. ASSERT_EQ leaves only this function at the first wrong dot; the calling test goes on.
    for (int line = 0; line < 14; ++line)
      for (int dot = 0; dot < 8; ++dot) {
        const bool set = console_font[character][line] & (0x80 >> dot);
        ASSERT_EQ(at(column * 8 + dot, row * 14 + line), set ? foreground : background)
            << "line " << line << " dot " << dot;
      }
  }
};

TEST_F(Picture_fixture, canvas_shows_each_colour_number_through_the_palette) {
  video->mode = graphics_mode;
  video->pixels[0][0] = 6;
  video->pixels[0][1] = 15;
  video->pixels[349][639] = 4;
  video->pixels[10][10] = 16;  // a fill's mark
  draw();
  EXPECT_EQ(at(0, 0), brown);
  EXPECT_EQ(at(1, 0), white);
  EXPECT_EQ(at(639, 349), red);
  EXPECT_EQ(at(10, 10), black) << "a fill's mark shows as colour 0";
  EXPECT_EQ(at(5, 5), black);
}

TEST_F(Picture_fixture, canvas_shows_colour_0_as_color_set_it) {
  video->mode = graphics_mode;
  // Entry 0 now gives blue, and the value 16 must follow it: the mark is shown through entry 0,
  // not as a fixed black.
  video->palette[0] = 1;
  video->pixels[10][10] = 16;
  video->pixels[0][1] = 7;
  draw();
  EXPECT_EQ(at(5, 5), blue);
  EXPECT_EQ(at(10, 10), blue);
  EXPECT_EQ(at(1, 0), light_grey);
}

// The high half of the attribute is the background and the low half the foreground: 0x1E is colour
// 14, yellow, on colour 1, blue. The cursor is off so that it covers no glyph.
TEST_F(Picture_fixture, text_cell_is_its_glyph_in_foreground_on_background) {
  video->cells[2][3] = Cell{'A', 0x1E};    // yellow on blue
  video->cells[0][79] = Cell{0x8F, 0x46};  // П, brown on red
  video->cursor.visible = 0;
  draw();
  expect_cell(2, 3, 'A', yellow, blue);
  expect_cell(0, 79, 0x8F, brown, red);
  expect_cell(24, 0, ' ', light_grey, black);
}

TEST_F(Picture_fixture, text_mode_uses_the_standard_colours_whatever_the_palette_holds) {
  video->palette[0] = 63;
  video->cells[0][0] = Cell{'x', 0x70};
  draw();
  expect_cell(0, 0, 'x', black, light_grey);
}

TEST_F(Picture_fixture, blinking_characters_vanish_in_the_off_phase_on_their_background) {
  // 0x9E is the blink bit 0x80 added to 0x1E, so the background is colour 1, not 9. In the off
  // phase the cell must look like a blank one, which is why a space is expected there.
  video->cells[5][5] = Cell{'B', 0x9E};  // blinking yellow on blue
  draw({.characters_shown = true, .cursor_shown = true});
  expect_cell(5, 5, 'B', yellow, blue);
  draw({.characters_shown = false, .cursor_shown = true});
  expect_cell(5, 5, ' ', yellow, blue);
  EXPECT_TRUE(characters_blink(*video));
}

TEST_F(Picture_fixture, cursor_covers_its_scan_lines_in_the_foreground_while_shown) {
  video->cells[3][4] = Cell{'a', 0x1F};
  video->cursor = Hardware_cursor{3, 4, 1, 12, 13};
  draw({.characters_shown = true, .cursor_shown = true});
  for (int line = 0; line < 14; ++line)
    for (int dot = 0; dot < 8; ++dot) {
      const bool set = line >= 12 || (console_font[uint8_t{'a'}][line] & (0x80 >> dot));
      ASSERT_EQ(at(4 * 8 + dot, 3 * 14 + line), set ? white : blue) << "line " << line << " dot " << dot;
    }
  draw({.characters_shown = true, .cursor_shown = false});
  expect_cell(3, 4, 'a', white, blue);
  video->cursor.visible = 0;
  draw({.characters_shown = true, .cursor_shown = true});
  expect_cell(3, 4, 'a', white, blue);
}

// What an update draws again is all that changed: a picture drawn whole from the same video is
// the same, and the rectangle returned holds every pixel that differs.
TEST_F(Picture_fixture, draws_again_only_what_changed_and_says_where) {
  // Checks one update in three ways: the rectangle returned, the pixels against a new Picture that
  // draws the same video whole, and that nothing changed outside the rectangle. Each call builds
  // on the picture the last one left, so the steps below depend on their order. It stops at the
  // first stray pixel, as one mistake could otherwise give thousands of messages.
  const auto expect_update = [&](Blink blink, Rect arrow, Rect expected, const char* what) {
    const std::vector<uint32_t> before = pixels();
    EXPECT_EQ(draw(blink, arrow), expected) << what;
    Picture whole;
    whole.update(*video, blink, arrow);
    EXPECT_EQ(pixels(), std::vector<uint32_t>(whole.pixels(), whole.pixels() + pixel_width * pixel_height)) << what;
    for (int y = 0; y < pixel_height; ++y)
      for (int x = 0; x < pixel_width; ++x)
        if (before[y * pixel_width + x] != at(x, y) && !(x >= expected.x && x < expected.x + expected.width &&
                                                         y >= expected.y && y < expected.y + expected.height)) {
          ADD_FAILURE() << what << ": pixel " << x << "," << y << " changed outside";
          return;
        }
  };
  constexpr Blink cursor_off{.characters_shown = true, .cursor_shown = false};
  constexpr Blink cursor_on{.characters_shown = true, .cursor_shown = true};
  video->cursor = Hardware_cursor{24, 79, 1, 12, 13};
  expect_update(cursor_off, {}, {0, 0, pixel_width, pixel_height}, "the first picture, whole");
  expect_update(cursor_off, {}, {}, "the same picture");
  expect_update(cursor_on, {}, {632, 336, 8, 14}, "the cursor's cell");
  video->cells[1][2] = Cell{'x', 0x07};
  video->cells[3][70] = Cell{'y', 0x07};
  expect_update(cursor_on, {}, {16, 14, 8 * 69, 14 * 3}, "two cells");
  video->cells[10][10] = Cell{'z', 0x8F};
  expect_update({.characters_shown = false, .cursor_shown = true}, {}, {80, 140, 8, 14}, "a blinking cell");
  constexpr Blink off_phase{.characters_shown = false, .cursor_shown = true};
  expect_update(off_phase, {85, 150, pointer_width, pointer_height}, {85, 150, pointer_width, pointer_height},
                "the arrow over the cells");
  // The old arrow at 85,150 touched columns 10 to 11 and rows 10 to 11, cells that end at x 96 and
  // y 168. Joined with the new arrow at 20,20 that makes 96 - 20 = 76 wide and 168 - 20 = 148
  // high.
  expect_update(off_phase, {20, 20, pointer_width, pointer_height}, {20, 20, 76, 148},
                "the arrow moved: the cells it left, and where it is");
  video->cells[2][3] = Cell{'w', 0x07};
  expect_update(off_phase, {20, 20, pointer_width, pointer_height}, {20, 20, 12, 22},
                "a cell under the arrow, and the arrow over it");

  video->mode = graphics_mode;
  expect_update({}, {}, {0, 0, pixel_width, pixel_height}, "the mode switched, whole");
  video->pixels[10][600] = 4;
  video->pixels[200][3] = 16;  // a fill's mark shows as 0: no change
  video->pixels[40][5] = 1;
  // The pixels at 600,10 and 5,40 give x 5 to 600 and y 10 to 40. Had the mark at 3,200 counted,
  // the rectangle would start at x 3 and reach down to y 200.
  expect_update({}, {}, {5, 10, 596, 31}, "two pixels");
  expect_update({}, {}, {}, "the same plane");
  video->pixels[200][3] = 0;
  expect_update({}, {}, {}, "a fill's mark gone");
  video->pixels[300][300] = 2;
  expect_update({}, {295, 295, pointer_width, pointer_height}, {295, 295, pointer_width, pointer_height},
                "a pixel under the arrow");
  expect_update({}, {}, {295, 295, pointer_width, pointer_height}, "the arrow hidden, its place drawn again");
  // No value in the pixel plane changes here, so comparing planes alone would miss it, yet each
  // pixel of colour 0 now looks different.
  video->palette[0] = 1;
  expect_update({}, {}, {0, 0, pixel_width, pixel_height}, "a palette change, whole");
}

TEST_F(Picture_fixture, wakes_for_blink_only_when_something_blinks) {
  video->cursor.visible = 0;
  EXPECT_FALSE(cursor_blinks(*video) || characters_blink(*video));
  video->cursor.visible = 1;
  EXPECT_TRUE(cursor_blinks(*video));
  EXPECT_FALSE(characters_blink(*video));
  video->mode = graphics_mode;
  // The cursor is still marked visible and the blink bit 0x80 is set, so only the mode can make
  // both answers false.
  video->cells[0][0].attribute = 0x87;
  EXPECT_FALSE(cursor_blinks(*video) || characters_blink(*video)) << "the 640x350 mode has no cursor and no blink";
}

// 70 frames a second: the cursor changes every 8 frames, blinking characters every 16.
TEST(Blink, follows_the_old_adapters_frames) {
  // The frame is the time in ms * 70 / 1000, rounded down: 114 gives 7.98, frame 7, and 115 gives
  // 8.05, frame 8. At 229, frame 16, the cursor begins its third run of 8 frames and is on again.
  EXPECT_TRUE(blink_at(0).characters_shown && blink_at(0).cursor_shown);
  EXPECT_TRUE(blink_at(114).cursor_shown) << "frame 7";
  EXPECT_FALSE(blink_at(115).cursor_shown) << "frame 8";
  EXPECT_TRUE(blink_at(115).characters_shown);
  EXPECT_FALSE(blink_at(229).characters_shown) << "frame 16";
  EXPECT_TRUE(blink_at(229).cursor_shown);
  // Waits are rounded up so that a wake does not come before the change: frame 8 begins at 114.3
  // ms, hence 115. From 229, frame 32 at 457.1 ms gives 458 - 229 = 229. With true the cursor's
  // changes count as well.
  EXPECT_EQ(milliseconds_to_next_blink(0, true), 115u);
  EXPECT_EQ(milliseconds_to_next_blink(0, false), 229u);
  EXPECT_EQ(milliseconds_to_next_blink(200, true), 29u);
  EXPECT_EQ(milliseconds_to_next_blink(229, false), 229u) << "frame 32 begins at 457.1 ms";
}

TEST_F(Picture_fixture, the_arrow_is_a_white_arrow_outlined_in_black_over_the_picture) {
  // A blue background differs from both the arrow's black and its white, so changed() sees each
  // dot drawn; on black cells the outline would be lost.
  for (auto& row : video->cells)
    for (Cell& cell : row) cell = Cell{' ', 0x17};
  draw();
  const std::vector<uint32_t> under = pixels();
  std::vector<uint32_t> pixels = under;
  draw_pointer({100, 50, pointer_width, pointer_height}, pixels.data());
  const auto at = [&](int x, int y) { return pixels[y * pixel_width + x]; };
  EXPECT_EQ(at(100, 50), black) << "the point";
  EXPECT_EQ(at(101, 50), under[50 * pixel_width + 101]) << "clear beside the point";
  EXPECT_EQ(at(101, 53), white);
  EXPECT_EQ(at(100, 59), black) << "the left edge";
  EXPECT_EQ(at(109, 59), black) << "the right edge";
  EXPECT_EQ(at(110, 50), under[50 * pixel_width + 110]);
  EXPECT_EQ(at(100, 50 + pointer_height - 1), under[(50 + pointer_height - 1) * pixel_width + 100]);
  EXPECT_EQ(changed(under, pixels), (Rect{100, 50, pointer_width, pointer_height}))
      << "its 11x18 pixels, nothing beyond";

  // Only 2 columns and 3 rows are left at this corner. A row that was not clipped would run on
  // into the left edge of the next.
  pixels = under;
  draw_pointer({pixel_width - 2, pixel_height - 3, pointer_width, pointer_height}, pixels.data());
  EXPECT_EQ(changed(under, pixels), (Rect{pixel_width - 2, pixel_height - 3, 2, 3}))
      << "at the corner, what lies on the canvas";
}

TEST(Pointer_area, is_where_the_arrow_is_drawn_and_empty_while_it_is_not) {
  const auto adapter = std::make_unique<Adapter>();
  adapter->video.mode = graphics_mode;
  platform::reset_pointer(adapter->mouse, graphics_mode);
  adapter->mouse.position.store(platform::pack({300, 200}));
  EXPECT_EQ(pointer_area(*adapter), Rect{}) << "no driver";
  adapter->mouse.present.store(1);
  EXPECT_EQ(pointer_area(*adapter), Rect{}) << "hidden, as a reset leaves it";
  adapter->mouse.shown.store(0);
  EXPECT_EQ(pointer_area(*adapter), (Rect{300, 200, pointer_width, pointer_height}));
  adapter->video.mode = text_mode;  // 640x200: a driver's point is 1.75 canvas pixels high
  // The 200 driver lines cover 350 canvas lines: 100 * 350 / 200 = 175. Both are 640 wide, so x
  // stays 8.
  adapter->mouse.position.store(platform::pack({8, 100}));
  EXPECT_EQ(pointer_area(*adapter), (Rect{8, 175, pointer_width, pointer_height}));
}

}  // namespace
}  // namespace kabinet::monitor
