// The taps of each output row and column, worked out in whole numbers, and the pixels mixed from
// them: most output pixels lie inside one prescaled block and are copies of a canvas pixel; only
// those across the edge of two blocks are mixed.
#include "monitor/window/scaler.h"

#include <algorithm>

namespace kabinet::monitor {
namespace {

constexpr uint32_t one = Scaler::weight_one;

// A pixel's three channels spread over one word, 21 bits apart (blue, green, red): a weighted
// sum of two pixels in 4096ths fits each part without touching the next.
uint64_t spread(uint32_t pixel) {
  return (pixel & 0xFF) | uint64_t{pixel & 0xFF00} << 13 | uint64_t{pixel & 0xFF0000} << 26;
}

// Two pixels, the second one weighing weight.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  constexpr uint64_t half = (uint64_t{1} << 42 | uint64_t{1} << 21 | 1) * (one / 2);
  const uint64_t sum = spread(a) * (one - weight) + spread(b) * weight + half;
  return 0xFF000000u | static_cast<uint32_t>((sum >> 12 & 0xFF) | (sum >> 33 & 0xFF) << 8 | (sum >> 54 & 0xFF) << 16);
}

// Four pixels: a row of two and the row below, across and down by their weights, rounded once.
// Red and blue share a word 32 bits apart, which holds a sum in 4096ths of 4096ths.
uint32_t mix(uint32_t upper_left, uint32_t upper_right, uint32_t lower_left, uint32_t lower_right, uint32_t across,
             uint32_t down) {
  const auto red_blue = [](uint32_t pixel) { return (pixel & 0xFF) | uint64_t{pixel & 0xFF0000} << 16; };
  const auto green = [](uint32_t pixel) { return uint64_t{pixel >> 8 & 0xFF}; };
  const auto both = [&](auto part, uint64_t half) {
    const uint64_t upper = part(upper_left) * (one - across) + part(upper_right) * across;
    const uint64_t lower = part(lower_left) * (one - across) + part(lower_right) * across;
    return (upper * (one - down) + lower * down + half) >> 24;
  };
  constexpr uint64_t half = uint64_t{one} * one / 2;
  const uint64_t rb = both(red_blue, half << 32 | half), g = both(green, half);
  return 0xFF000000u | static_cast<uint32_t>((rb & 0xFF) | (g & 0xFF) << 8 | (rb >> 32 & 0xFF) << 16);
}

}  // namespace

Scaler::Axis Scaler::axis(int canvas_length, int factor, int output_length) {
  const int64_t prescaled = int64_t{canvas_length} * factor, n = output_length;
  Axis axis;
  axis.taps.resize(output_length);
  axis.reach.assign(canvas_length, Reach{output_length, 0});
  for (int i = 0; i < output_length; ++i) {
    // The centre of output pixel i in prescaled pixels, less half a pixel, is t / 2n; the two
    // prescaled pixels around it are the floor and the one after, held at the edges.
    const int64_t t = (2 * i + 1) * prescaled - n;
    const int64_t below = t >= 0 ? t / (2 * n) : -1;
    const int64_t remainder = t - below * 2 * n;
    const auto canvas_index = [&](int64_t p) {
      return static_cast<int>(std::clamp<int64_t>(p, 0, prescaled - 1) / factor);
    };
    Tap tap{canvas_index(below), canvas_index(below + 1), static_cast<uint32_t>((remainder * one + n) / (2 * n))};
    if (tap.weight == one) tap.first = tap.second;
    if (tap.first == tap.second || tap.weight == one) tap.weight = 0;
    if (tap.weight == 0) tap.second = tap.first;
    axis.taps[i] = tap;
    for (int index : {tap.first, tap.second}) {
      axis.reach[index].begin = std::min(axis.reach[index].begin, i);
      axis.reach[index].end = std::max(axis.reach[index].end, i + 1);
    }
  }
  return axis;
}

Scaler::Reach Scaler::reached(const Axis& axis, int begin, int end) {
  Reach reach{static_cast<int>(axis.taps.size()), 0};
  for (int index = begin; index < end; ++index) {
    reach.begin = std::min(reach.begin, axis.reach[index].begin);
    reach.end = std::max(reach.end, axis.reach[index].end);
  }
  return reach;
}

void Scaler::set_size(Size picture) {
  if (picture == size_) return;
  size_ = picture;
  const Size prescaled = prescaled_size({0, 0, picture.width, picture.height});
  columns_ = axis(pixel_width, prescaled.width / pixel_width, picture.width);
  rows_ = axis(pixel_height, prescaled.height / pixel_height, picture.height);
}

Rect Scaler::scale(const uint32_t* canvas, Rect area, uint32_t* picture, int pitch) const {
  area = on_canvas(area);
  if (area.width == 0 || size_.width == 0) return {};
  const Reach across = reached(columns_, area.x, area.x + area.width);
  const Reach down = reached(rows_, area.y, area.y + area.height);
  if (across.end <= across.begin || down.end <= down.begin) return {};
  for (int y = down.begin; y < down.end; ++y) {
    const Tap row = rows_.taps[y];
    const uint32_t* upper = canvas + row.first * pixel_width;
    const uint32_t* lower = canvas + row.second * pixel_width;
    uint32_t* out = picture + static_cast<std::ptrdiff_t>(y) * pitch;
    const bool same_as_above =
        y > down.begin && row.weight == 0 && rows_.taps[y - 1].weight == 0 && rows_.taps[y - 1].first == row.first;
    if (same_as_above) {  // a block of the prescale's rows: the row above, copied
      std::copy(out - pitch + across.begin, out - pitch + across.end, out + across.begin);
      continue;
    }
    const Tap* columns = columns_.taps.data();
    if (row.weight == 0)
      for (int x = across.begin; x < across.end; ++x) {
        const Tap& column = columns[x];
        out[x] = column.weight == 0 ? upper[column.first] | 0xFF000000u
                                    : mix(upper[column.first], upper[column.second], column.weight);
      }
    else
      for (int x = across.begin; x < across.end; ++x) {
        const Tap& column = columns[x];
        out[x] = column.weight == 0 ? mix(upper[column.first], lower[column.first], row.weight)
                                    : mix(upper[column.first], upper[column.second], lower[column.first],
                                          lower[column.second], column.weight, row.weight);
      }
  }
  return {across.begin, down.begin, across.end - across.begin, down.end - down.begin};
}

}  // namespace kabinet::monitor
