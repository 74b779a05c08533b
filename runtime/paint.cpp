// The flood fill: spans of a row filled whole, seeds for the runs above and below them on a
// stack of their own.
#include <cstring>
#include <vector>

#include "platform/wake.h"
#include "runtime/canvas.h"
#include "runtime/graphics.h"

namespace kabinet {
namespace detail {
namespace {

// Paint colour 0 fills with this mark, which no colour number uses, so that the pixels already
// 0 are told apart from those filled; the display shows only the low four bits, so the mark is
// seen as 0 all along, and it is taken off at the end.
constexpr uint8_t colour_0_mark = 16;

// Room for the seeds of any region of the canvas.
constexpr std::size_t seed_stack_limit = std::size_t{pixel_width} * pixel_height;

struct Seed {
  int16_t x, y;
  int16_t from_row;               // the row of the span that seeded it, -1 for the start
  int16_t from_left, from_right;  // that span's extent
};

using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The first x in [from, to) whose pixel is one of the two colours (want = true) or neither of
// them (want = false); to when there is none. Sixteen pixels a step.
int scan(const uint8_t* row, int from, int to, uint8_t first, uint8_t second, bool want) {
  int x = from;
  for (; x + 16 <= to; x += 16) {
    Bytes16 pixels;
    std::memcpy(&pixels, row + x, sizeof pixels);
    Bytes16 hits = (pixels == first) | (pixels == second);
    if (!want) hits = ~hits;
    uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if (halves[0] != 0) return x + __builtin_ctzll(halves[0]) / 8;
    if (halves[1] != 0) return x + 8 + __builtin_ctzll(halves[1]) / 8;
  }
  for (; x < to; ++x)
    if ((row[x] == first || row[x] == second) == want) return x;
  return to;
}

class Flood_fill {
 public:
  Flood_fill(uint8_t fill, uint8_t border) : fill_(fill), border_(border) {}

  // False when the seed stack overflowed.
  bool run(Point start) {
    push(Seed{static_cast<int16_t>(start.x), static_cast<int16_t>(start.y), -1, 0, -1});
    while (!seeds_.empty() && !overflowed_) {
      const Seed seed = seeds_.back();
      seeds_.pop_back();
      fill_span(seed);
    }
    return !overflowed_;
  }

  int top = pixel_height, bottom = -1;  // the rows touched

 private:
  uint8_t* row(int y) { return machine().video.pixels[y]; }

  void push(const Seed& seed) {
    if (seeds_.size() == seed_stack_limit)
      overflowed_ = true;
    else
      seeds_.push_back(seed);
  }

  // From the seed to the border on both sides, whatever the pixels' colours; then the rows above
  // and below, except where they hold the span that seeded this one.
  void fill_span(const Seed& seed) {
    uint8_t* pixels = row(seed.y);
    const bool start = seed.from_row < 0;  // the start may lie in the paint colour already
    if (!start && (pixels[seed.x] == border_ || pixels[seed.x] == fill_)) return;  // filled since seeded
    const auto* left_border = static_cast<const uint8_t*>(memrchr(pixels, border_, seed.x));
    const auto* right_border = static_cast<const uint8_t*>(std::memchr(pixels + seed.x, border_, pixel_width - seed.x));
    const int left = left_border ? static_cast<int>(left_border - pixels) + 1 : 0;
    const int right = right_border ? static_cast<int>(right_border - pixels) - 1 : pixel_width - 1;
    std::memset(pixels + left, fill_, static_cast<std::size_t>(right - left + 1));
    top = std::min(top, static_cast<int>(seed.y));
    bottom = std::max(bottom, static_cast<int>(seed.y));
    for (const int y : {seed.y - 1, seed.y + 1}) {
      if (y < 0 || y >= pixel_height) continue;
      if (y == seed.from_row) {
        seed_runs(y, left, std::min(right + 1, static_cast<int>(seed.from_left)), seed.y, left, right);
        seed_runs(y, std::max(left, seed.from_right + 1), right + 1, seed.y, left, right);
      } else {
        seed_runs(y, left, right + 1, seed.y, left, right);
      }
    }
  }

  // One seed for every run in [from, to) of row y that is neither border nor filled.
  void seed_runs(int y, int from, int to, int span_row, int span_left, int span_right) {
    const uint8_t* pixels = row(y);
    for (int x = from; x < to;) {
      x = scan(pixels, x, to, border_, fill_, false);
      if (x == to) break;
      push(Seed{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(span_row),
                static_cast<int16_t>(span_left), static_cast<int16_t>(span_right)});
      x = scan(pixels, x, to, border_, fill_, true);
    }
  }

  uint8_t fill_, border_;
  bool overflowed_ = false;
  std::vector<Seed> seeds_;
};

}  // namespace
}  // namespace detail

void paint(double x, double y, std::optional<int> paint_colour, std::optional<int> border_colour, Where where) {
  using namespace detail;
  require_graphics(where);
  const Point start = canvas_point(x, y, where);
  runtime.graphics.pen = start;
  if (!on_canvas(start.x, start.y)) return;
  const auto colour = static_cast<uint8_t>(paint_colour.value_or(runtime.graphics.drawing_colour) & 15);
  const auto border = static_cast<uint8_t>(border_colour.value_or(colour) & 15);
  if (machine().video.pixels[start.y][start.x] == border) return;
  Flood_fill fill(colour == 0 ? colour_0_mark : colour, border);
  const bool filled = fill.run(start);
  if (colour == 0)
    for (int row = fill.top; row <= fill.bottom; ++row)
      for (uint8_t& pixel : machine().video.pixels[row]) pixel &= 15;
  platform::video_changed(machine());
  if (!filled) runtime_error(seed_stack_overflow, where);
}

}  // namespace kabinet
