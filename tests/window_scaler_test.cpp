// The window's scaler against the picture it stands for: the canvas prescaled by whole numbers
// into an image of its own, then that image filtered linearly at the output pixels' centres with
// its edges held, in floating point; and a changed part of the canvas redrawing only what it
// reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "monitor/window/scaler.h"

namespace kabinet::monitor {
namespace {

using Pixels = std::vector<uint32_t>;

// The probe pictures of 640x350.
Pixels bars() {
  Pixels canvas(pixel_width * pixel_height);
  for (int y = 0; y < pixel_height; ++y)
    for (int x = 0; x < pixel_width; ++x)
      canvas[y * pixel_width + x] = 0xFF000000u | (x / 40 * 0x0F) << 16 | (y / 25 * 0x12) << 8 | (x + y) % 2 * 0xFF;
  return canvas;
}

Pixels single_pixels() {  // black and white alternating: every output pixel across an edge is mixed
  Pixels canvas(pixel_width * pixel_height);
  for (int y = 0; y < pixel_height; ++y)
    for (int x = 0; x < pixel_width; ++x) canvas[y * pixel_width + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  return canvas;
}

Pixels noise() {
  Pixels canvas(pixel_width * pixel_height);
  uint32_t state = 12345;
  for (uint32_t& pixel : canvas) {
    state = state * 1103515245u + 12345u;
    pixel = 0xFF000000u | (state >> 8 & 0xFFFFFF);
  }
  return canvas;
}

// The picture as the two steps make it, each step by its own rule: every channel's exact value,
// before it is rounded.
using Exact = std::vector<std::array<double, 3>>;
Exact reference(const Pixels& canvas, Size picture) {
  const Size prescaled = prescaled_size({0, 0, picture.width, picture.height});
  const int across = prescaled.width / pixel_width, down = prescaled.height / pixel_height;
  Pixels big(static_cast<std::size_t>(prescaled.width) * prescaled.height);
  for (int y = 0; y < prescaled.height; ++y)
    for (int x = 0; x < prescaled.width; ++x)
      big[static_cast<std::size_t>(y) * prescaled.width + x] = canvas[y / down * pixel_width + x / across];
  const auto texel = [&](int x, int y) {
    return big[static_cast<std::size_t>(std::clamp(y, 0, prescaled.height - 1)) * prescaled.width +
               std::clamp(x, 0, prescaled.width - 1)];
  };
  Exact out(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const double u = (x + 0.5) * prescaled.width / picture.width - 0.5;
      const double v = (y + 0.5) * prescaled.height / picture.height - 0.5;
      const int left = static_cast<int>(std::floor(u)), top = static_cast<int>(std::floor(v));
      const double fx = u - left, fy = v - top;
      for (int channel = 0; channel < 3; ++channel) {
        const auto c = [&](int dx, int dy) { return double(texel(left + dx, top + dy) >> (8 * channel) & 0xFF); };
        out[static_cast<std::size_t>(y) * picture.width + x][channel] =
            (1 - fy) * ((1 - fx) * c(0, 0) + fx * c(1, 0)) + fy * ((1 - fx) * c(0, 1) + fx * c(1, 1));
      }
    }
  return out;
}

Pixels scaled(const Pixels& canvas, Size picture) {
  Scaler scaler;
  scaler.set_size(picture);
  Pixels out(static_cast<std::size_t>(picture.width) * picture.height);
  const Rect whole = scaler.scale(canvas.data(), {0, 0, pixel_width, pixel_height}, out.data(), picture.width);
  EXPECT_EQ(whole, (Rect{0, 0, picture.width, picture.height}));
  return out;
}

// Every channel the exact value rounded, give or take where that value lies within 1/16 of a
// half (the scaler's weights are in 4096ths; a graphics card's are coarser still); opaque.
void expect_close(const Pixels& found, const Exact& expected, Size picture, const std::string& what) {
  int faults = 0;
  for (std::size_t i = 0; i < expected.size() && faults < 5; ++i)
    for (int channel = 0; channel < 3; ++channel) {
      const int value = found[i] >> (8 * channel) & 0xFF;
      if (std::abs(value - expected[i][channel]) > 0.5 + 1.0 / 16 || found[i] >> 24 != 0xFF) {
        ADD_FAILURE() << what << ": pixel " << i % picture.width << "," << i / picture.width << " is " << std::hex
                      << found[i] << ", its channel " << channel << " not " << expected[i][channel];
        ++faults;
        break;
      }
    }
}

struct Case {
  const char* name;
  Size picture;
};

const Case sizes[] = {
    {"once_across_640x480", {640, 480}},
    {"twice_1280x960", {1280, 960}},
    {"fullscreen_1600x1200", {1600, 1200}},
    {"letterboxed_1333x1000", {1333, 1000}},
    {"thrice_across_1920x1440", {1920, 1440}},
    {"odd_1001x751", {1001, 751}},
    {"smaller_than_the_canvas_500x300", {500, 300}},
};

class Scaler_test : public testing::TestWithParam<Case> {};

TEST_P(Scaler_test, matches_the_prescale_then_the_linear_filter_on_probe_pictures) {
  const Size picture = GetParam().picture;
  for (const auto& [name, canvas] : {std::pair{"bars", bars()}, {"single pixels", single_pixels()}, {"noise", noise()}})
    expect_close(scaled(canvas, picture), reference(canvas, picture), picture, name);
}

TEST_P(Scaler_test, a_changed_part_redraws_only_what_it_reaches_and_all_of_that) {
  const Size picture = GetParam().picture;
  Scaler scaler;
  scaler.set_size(picture);
  const Pixels before = noise();
  const Pixels shown = scaled(before, picture);
  // A cursor's cell of 8x14 changes, and one pixel at the canvas's far corner.
  for (const Rect cell : {Rect{8 * 37, 14 * 12, 8, 14}, Rect{pixel_width - 1, pixel_height - 1, 1, 1}}) {
    Pixels after = before;
    for (int y = cell.y; y < cell.y + cell.height; ++y)
      for (int x = cell.x; x < cell.x + cell.width; ++x) after[y * pixel_width + x] ^= 0x00FFFFFF;
    // Written on an output of nothing but a mark the scaler never writes (no alpha), the part
    // redrawn shows what the whole picture does, and the mark stays everywhere else.
    constexpr uint32_t mark = 0x00123456u;
    Pixels out(shown.size(), mark);
    const Rect redrawn = scaler.scale(after.data(), cell, out.data(), picture.width);
    const Pixels whole = scaled(after, picture);
    // The cell's own pixels and the blend with its neighbours, no more: a pixel more on each side.
    const double across = double(picture.width) / pixel_width, down = double(picture.height) / pixel_height;
    EXPECT_LE(redrawn.width, cell.width * across + 3);
    EXPECT_LE(redrawn.height, cell.height * down + 3);
    int faults = 0;
    for (int y = 0; y < picture.height && faults < 5; ++y)
      for (int x = 0; x < picture.width && faults < 5; ++x) {
        const bool inside =
            x >= redrawn.x && x < redrawn.x + redrawn.width && y >= redrawn.y && y < redrawn.y + redrawn.height;
        const std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
        if (inside ? out[i] != whole[i] : out[i] != mark || whole[i] != shown[i]) {
          ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside") << " the part redrawn "
                        << redrawn.width << "x" << redrawn.height << "+" << redrawn.x << "+" << redrawn.y
                        << (inside ? " is not the whole picture's" : " was written or needed a change");
          ++faults;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, Scaler_test, testing::ValuesIn(sizes),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Scaler, writes_nothing_for_an_area_off_the_canvas) {
  Scaler scaler;
  scaler.set_size({1280, 960});
  Pixels out(1280 * 960, 0x12345678u);
  const Pixels canvas = bars();
  EXPECT_EQ(scaler.scale(canvas.data(), {pixel_width, 0, 10, 10}, out.data(), 1280), Rect{});
  EXPECT_EQ(out, Pixels(1280 * 960, 0x12345678u));
}

}  // namespace
}  // namespace kabinet::monitor
