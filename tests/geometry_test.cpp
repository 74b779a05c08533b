// Where the window puts the picture and how the host's pointer maps to the driver's coordinates.
#include "monitor/shared/geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kabinet::monitor {

// The test library finds these by the types' namespace, so they stand in kabinet::monitor and not
// in the unnamed one. A failure then reads 1440x1080+240+0 instead of raw bytes.
void PrintTo(const Rect& r, std::ostream* out) { *out << r.width << "x" << r.height << "+" << r.x << "+" << r.y; }
void PrintTo(const Size& s, std::ostream* out) { *out << s.width << "x" << s.height; }
void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Picture_case {
  const char* name;
  Size output;
  Rect picture;
  Size prescaled;
};

// For 1920x1080 the height allows 1080 * 4 / 3 = 1440 columns, which leaves bars of 240. The
// prescale takes whole multiples of 640 and 350 separately: 1440 holds 640 twice and 1080 holds
// 350 three times, so 1280x1050. For 1001x700 the width 933.3 becomes 933 and the bar is 68 / 2 =
// 34.
const Picture_case picture_cases[] = {
    {"exactly_4_3", {1280, 960}, {0, 0, 1280, 960}, {1280, 700}},
    {"wide_output_has_bars_left_and_right", {1920, 1080}, {240, 0, 1440, 1080}, {1280, 1050}},
    {"tall_output_has_bars_above_and_below", {800, 1000}, {0, 200, 800, 600}, {640, 350}},
    {"high_density_4k", {3840, 2160}, {480, 0, 2880, 2160}, {2560, 2100}},
    {"smaller_than_the_canvas_is_never_prescaled_below_once", {400, 300}, {0, 0, 400, 300}, {640, 350}},
    {"odd_sizes_are_centred_and_rounded", {1001, 700}, {34, 0, 933, 700}, {640, 700}},
};

class Picture_rect_test : public testing::TestWithParam<Picture_case> {};

TEST_P(Picture_rect_test, is_the_largest_centred_4_3_rectangle_and_its_whole_number_prescale) {
  const Picture_case& c = GetParam();
  EXPECT_EQ(picture_rect(c.output), c.picture);
  // Given the expected picture and not the computed one, so a wrong rectangle does not also show
  // up as a wrong prescale.
  EXPECT_EQ(prescaled_size(c.picture), c.prescaled);
}

INSTANTIATE_TEST_SUITE_P(Outputs, Picture_rect_test, testing::ValuesIn(picture_cases),
                         [](const testing::TestParamInfo<Picture_case>& info) { return std::string(info.param.name); });

TEST(First_window_size, is_the_largest_multiple_of_640x480_that_fits_with_its_frame) {
  EXPECT_EQ(first_window_size({1920, 1080}, {}), (Size{1280, 960}));
  EXPECT_EQ(first_window_size({1920, 1050}, {30, 5, 5, 5}), (Size{1280, 960}));
  // 960 rows and the frame's 31 make 991, one more than the 990 there are, so the size falls back
  // to once.
  EXPECT_EQ(first_window_size({1920, 990}, {31, 0, 0, 0}), (Size{640, 480})) << "the frame does not fit at twice";
  EXPECT_EQ(first_window_size({3840, 2160}, {30, 5, 5, 5}), (Size{2560, 1920}));
  // The width alone would allow four times 640, but 1000 rows hold 480 only twice.
  EXPECT_EQ(first_window_size({2560, 1000}, {}), (Size{1280, 960})) << "the height decides";
  EXPECT_EQ(first_window_size({800, 400}, {30, 5, 5, 5}), (Size{640, 480})) << "never below once";
}

// A 1000x600 window of 2000x1200 pixels (twice as dense): picture 1600x1200 at x 200.
const View dense = view_of({1000, 600}, {2000, 1200});
// The driver's coordinates have 640 columns in both spaces; only the number of rows differs, so
// the same window point gives different rows.
constexpr Pair graphics_space{640, 350};
constexpr Pair text_space{640, 200};

TEST(Pointer_place, maps_the_window_point_through_the_letterboxed_picture) {
  ASSERT_EQ(dense.picture, (Rect{200, 0, 1600, 1200}));
  const Pointer_place top_left = pointer_place(dense, {100, 0}, graphics_space);
  EXPECT_TRUE(top_left.over_picture);
  EXPECT_EQ(top_left.position, (Pair{0, 0}));
  // Window x 500 is pixel 1001, 801 into the picture: 801 * 640 / 1600 = 320.4.
  EXPECT_EQ(pointer_place(dense, {500, 300}, graphics_space).position, (Pair{320, 175}));
  EXPECT_EQ(pointer_place(dense, {500, 300}, text_space).position, (Pair{320, 100}));
  // The last window point inside: pixel 1799 is 1599 into the picture, and 1599 * 640 / 1600 =
  // 639.6 is cut to 639. A result rounded up would be 640, outside the space.
  const Pointer_place bottom_right = pointer_place(dense, {899, 599}, graphics_space);
  EXPECT_TRUE(bottom_right.over_picture);
  EXPECT_EQ(bottom_right.position, (Pair{639, 349}));
}

TEST(Pointer_place, beside_the_picture_is_outside_at_the_nearest_edge) {
  // Window x 50 is pixel 101, left of the picture's 200, so the column is held at 0 while the row
  // is still mapped as usual.
  const Pointer_place left_bar = pointer_place(dense, {50, 300}, graphics_space);
  EXPECT_FALSE(left_bar.over_picture);
  EXPECT_EQ(left_bar.position, (Pair{0, 175}));
  const Pointer_place right_bar = pointer_place(dense, {950, 10}, graphics_space);
  EXPECT_FALSE(right_bar.over_picture);
  EXPECT_EQ(right_bar.position.low, 639);
  // Outside in both directions at once: each coordinate is held at its own edge.
  const Pointer_place beyond = pointer_place(dense, {-20, 700}, graphics_space);
  EXPECT_FALSE(beyond.over_picture);
  EXPECT_EQ(beyond.position, (Pair{0, 349}));
}

// The program's placed pointer moves the host's there, and that point maps back to the same place.
TEST(Window_point, leads_back_to_the_same_driver_position) {
  for (const View& view : {dense, view_of({1920, 1080}, {1920, 1080}), view_of({640, 480}, {640, 480})})
    for (const Pair space : {graphics_space, text_space})
      for (const Pair position : {Pair{0, 0}, Pair{320, 100}, Pair{639, space.high - 1}, Pair{17, 33}}) {
        // The way back can be exact only if each driver column has a window point of its own. The
        // narrowest picture here, in the 640x480 window, has just one for each of the 640.
        const Point at = window_point(view, position, space);
        const Pointer_place back = pointer_place(view, at, space);
        EXPECT_TRUE(back.over_picture);
        EXPECT_EQ(back.position, position) << "at " << at.x << ", " << at.y;
      }
}

TEST(Canvas_pixel, scales_text_mode_positions_to_the_350_rows) {
  // 100 * 350 / 200 = 175. The last text row, 199, gives 348.25 and so 348, not the canvas's last
  // row 349.
  EXPECT_EQ(canvas_pixel({320, 100}, text_space), (Pair{320, 175}));
  EXPECT_EQ(canvas_pixel({639, 199}, text_space), (Pair{639, 348}));
  EXPECT_EQ(canvas_pixel({5, 7}, graphics_space), (Pair{5, 7}));
}

// The part of the canvas redrawn: what changed, where the arrow was and where it is now.
TEST(Redrawn_area, unites_rectangles_and_keeps_to_the_canvas) {
  // An empty rectangle adds nothing. Taken as a point at the origin it would stretch the result to
  // begin at 0, 0.
  EXPECT_EQ(united({}, {3, 4, 5, 6}), (Rect{3, 4, 5, 6}));
  EXPECT_EQ(united({3, 4, 5, 6}, {}), (Rect{3, 4, 5, 6}));
  // The union reaches column 641, one past the canvas: united does not clip, on_canvas does.
  EXPECT_EQ(united({0, 10, 2, 2}, {630, 0, 11, 18}), (Rect{0, 0, 641, 18}));
  EXPECT_EQ(on_canvas({630, 340, 11, 18}), (Rect{630, 340, 10, 10})) << "the arrow at the bottom right corner";
  EXPECT_EQ(on_canvas({-5, -5, 10, 10}), (Rect{0, 0, 5, 5}));
  // Column 640 is the first one off the canvas, so nothing is left, and the result is the empty
  // rectangle rather than one of no width at 640.
  EXPECT_EQ(on_canvas({640, 0, 11, 18}), Rect{});
}

}  // namespace
}  // namespace kabinet::monitor
