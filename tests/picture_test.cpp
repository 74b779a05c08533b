// The window's picture of the adapter: the canvas through the palette, the text screen through
// the console font in the standard colours, blink, the hardware cursor and the driver's arrow.
#include "monitor/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/console_font.h"
#include "platform/palette.h"

namespace kabinet::monitor {
namespace {

// The display colours as the rules fix them: two thirds 0xAA, one third 0x55.
constexpr uint32_t black = 0xFF000000, blue = 0xFF0000AA, brown = 0xFFAA5500, light_grey = 0xFFAAAAAA,
                   yellow = 0xFFFFFF55, white = 0xFFFFFFFF, red = 0xFFAA0000;

struct Picture_fixture : testing::Test {
  std::unique_ptr<Video> video = std::make_unique<Video>();
  std::vector<uint32_t> pixels = std::vector<uint32_t>(pixel_width * pixel_height);

  Picture_fixture() {
    video->mode = text_mode;
    for (auto& row : video->cells)
      for (Cell& cell : row) cell = Cell{' ', 0x07};
    std::copy(standard_palette.begin(), standard_palette.end(), video->palette);
  }
  uint32_t at(int x, int y) const { return pixels[y * pixel_width + x]; }
  void draw(Blink blink = {}) { draw_picture(*video, blink, pixels.data(), pixel_width); }

  // Every pixel of a text cell: the glyph's dots in the foreground, the rest in the background.
  void expect_cell(int row, int column, uint8_t character, uint32_t foreground, uint32_t background) {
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
  video->palette[0] = 1;
  video->pixels[10][10] = 16;
  video->pixels[0][1] = 7;
  draw();
  EXPECT_EQ(at(5, 5), blue);
  EXPECT_EQ(at(10, 10), blue);
  EXPECT_EQ(at(1, 0), light_grey);
}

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
      const bool set = line >= 12 || (console_font['a'][line] & (0x80 >> dot));
      ASSERT_EQ(at(4 * 8 + dot, 3 * 14 + line), set ? white : blue) << "line " << line << " dot " << dot;
    }
  draw({.characters_shown = true, .cursor_shown = false});
  expect_cell(3, 4, 'a', white, blue);
  video->cursor.visible = 0;
  draw({.characters_shown = true, .cursor_shown = true});
  expect_cell(3, 4, 'a', white, blue);
}

TEST_F(Picture_fixture, changed_area_holds_exactly_the_pixels_that_differ) {
  video->cursor = Hardware_cursor{24, 79, 1, 12, 13};
  draw({.characters_shown = true, .cursor_shown = false});
  const std::vector<uint32_t> before = pixels;
  EXPECT_EQ(changed_area(before.data(), pixels.data()), Rect{}) << "the same picture";
  draw({.characters_shown = true, .cursor_shown = true});
  EXPECT_EQ(changed_area(before.data(), pixels.data()), (Rect{632, 348, 8, 2})) << "the cursor's two scan lines";

  video->mode = graphics_mode;
  draw();
  const std::vector<uint32_t> canvas = pixels;
  video->pixels[10][600] = 4;
  video->pixels[200][3] = 16;  // a fill's mark shows as 0: no change
  video->pixels[40][5] = 1;
  draw();
  EXPECT_EQ(changed_area(canvas.data(), pixels.data()), (Rect{5, 10, 596, 31}));
}

TEST_F(Picture_fixture, wakes_for_blink_only_when_something_blinks) {
  video->cursor.visible = 0;
  EXPECT_FALSE(cursor_blinks(*video) || characters_blink(*video));
  video->cursor.visible = 1;
  EXPECT_TRUE(cursor_blinks(*video));
  EXPECT_FALSE(characters_blink(*video));
  video->mode = graphics_mode;
  video->cells[0][0].attribute = 0x87;
  EXPECT_FALSE(cursor_blinks(*video) || characters_blink(*video)) << "the 640x350 mode has no cursor and no blink";
}

// 70 frames a second: the cursor changes every 8 frames, blinking characters every 16.
TEST(Blink, follows_the_old_adapters_frames) {
  EXPECT_TRUE(blink_at(0).characters_shown && blink_at(0).cursor_shown);
  EXPECT_TRUE(blink_at(114).cursor_shown) << "frame 7";
  EXPECT_FALSE(blink_at(115).cursor_shown) << "frame 8";
  EXPECT_TRUE(blink_at(115).characters_shown);
  EXPECT_FALSE(blink_at(229).characters_shown) << "frame 16";
  EXPECT_TRUE(blink_at(229).cursor_shown);
  EXPECT_EQ(milliseconds_to_next_blink(0, true), 115u);
  EXPECT_EQ(milliseconds_to_next_blink(0, false), 229u);
  EXPECT_EQ(milliseconds_to_next_blink(200, true), 29u);
  EXPECT_EQ(milliseconds_to_next_blink(229, false), 229u) << "frame 32 begins at 457.1 ms";
}

TEST(Pointer, is_a_white_arrow_outlined_in_black_on_clear) {
  std::vector<uint32_t> arrow(pointer_width * pointer_height);
  draw_pointer(arrow.data());
  const auto at = [&](int x, int y) { return arrow[y * pointer_width + x]; };
  EXPECT_EQ(at(0, 0), black) << "the point";
  EXPECT_EQ(at(1, 0), 0u);
  EXPECT_EQ(at(1, 3), white);
  EXPECT_EQ(at(0, 9), black) << "the left edge";
  EXPECT_EQ(at(9, 9), black) << "the right edge";
  EXPECT_EQ(at(10, 0), 0u);
  EXPECT_EQ(at(0, pointer_height - 1), 0u);
}

}  // namespace
}  // namespace kabinet::monitor
