// The flood fill: spans of a row filled whole, seeds for the runs above and below them on a
// stack of their own.
#include <algorithm>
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
  int x, y;
  int from_row;               // the row of the span that seeded it, -1 for the start
  int from_left, from_right;  // that span's extent
  int left, right;            // the ends of its own span where seeding found them, else -1
};

using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The first x in [from, to) whose pixel is neither of the two colours, or to. Sixteen pixels a
// step; it mostly stops at once, where a run of other colours follows a border or a fill.
int find_other(const uint8_t* row, int from, int to, uint8_t first, uint8_t second) {
  if (from < to && row[from] != first && row[from] != second) return from;
  int x = from;
  for (; x + 16 <= to; x += 16) {
    Bytes16 pixels;
    std::memcpy(&pixels, row + x, sizeof pixels);
    const Bytes16 others = ~((pixels == first) | (pixels == second));
    uint64_t halves[2];
    std::memcpy(halves, &others, sizeof halves);
    if (halves[0] != 0) return x + __builtin_ctzll(halves[0]) / 8;
    if (halves[1] != 0) return x + 8 + __builtin_ctzll(halves[1]) / 8;
  }
  for (; x < to; ++x)
    if (row[x] != first && row[x] != second) return x;
  return to;
}

// The next pixel of one colour at or after x in [.., to), or to; remembered, so that a row is
// searched once however many runs it has.
class Next_of_colour {
 public:
  Next_of_colour(const uint8_t* row, uint8_t colour, int to) : row_(row), colour_(colour), to_(to) {}
  int at_or_after(int x) {
    if (found_ < x) {
      const void* hit = std::memchr(row_ + x, colour_, static_cast<std::size_t>(to_ - x));
      found_ = hit ? static_cast<int>(static_cast<const uint8_t*>(hit) - row_) : to_;
    }
    return found_;
  }

 private:
  const uint8_t* row_;
  uint8_t colour_;
  int to_;
  int found_ = -1;
};

class Flood_fill {
 public:
  Flood_fill(uint8_t fill, uint8_t border) : fill_(fill), border_(border) {}

  // False when the seed stack overflowed.
  bool run(Point start) {
    push(Seed{start.x, start.y, -1, 0, -1, -1, -1});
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
    const int left = seed.left >= 0 ? seed.left : left_end(pixels, seed.x);
    const int right = seed.right >= 0 ? seed.right : right_end(pixels, seed.x);
    // A span across the whole canvas takes with it the rows beyond that hold neither border nor
    // fill: each would be one such span, seeded by the one before, with nothing else to seed.
    const int direction = seed.y - seed.from_row;
    const int last = left == 0 && right == pixel_width - 1 && !start
                         ? seed.y + direction * free_rows_beyond(seed.y, direction)
                         : seed.y;
    const int first_row = std::min(seed.y, last), last_row = std::max(seed.y, last);
    std::memset(row(first_row) + left, fill_,
                static_cast<std::size_t>((last_row - first_row) * pixel_width + right - left + 1));
    top = std::min(top, first_row);
    bottom = std::max(bottom, last_row);
    for (const int y : {first_row - 1, last_row + 1}) {
      if (y < 0 || y >= pixel_height) continue;
      const int span_row = y < first_row ? first_row : last_row;
      if (y == seed.from_row) {
        seed_runs(y, left, std::min(right + 1, seed.from_left), span_row, left, right);
        seed_runs(y, std::max(left, seed.from_right + 1), right + 1, span_row, left, right);
      } else {
        seed_runs(y, left, right + 1, span_row, left, right);
      }
    }
  }

  // How many rows after row y in the direction hold neither border nor fill, up to the first
  // that does or the edge: two searches through the rows as one block of memory.
  int free_rows_beyond(int y, int direction) {
    constexpr auto width = std::size_t{pixel_width};
    if (direction > 0) {
      if (y + 1 >= pixel_height) return 0;
      const uint8_t* block = row(y + 1);
      std::size_t first_hit = (pixel_height - 1 - y) * width;
      for (const uint8_t colour : {border_, fill_})
        if (const void* hit = std::memchr(block, colour, first_hit))
          first_hit = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - block);
      return static_cast<int>(first_hit / width);
    }
    const uint8_t* block = row(0);
    const std::size_t length = std::size_t(y) * width;
    std::size_t after_last_hit = 0;
    for (const uint8_t colour : {border_, fill_})
      if (const void* hit = memrchr(block + after_last_hit, colour, length - after_last_hit))
        after_last_hit = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - block) + 1;
    return y - static_cast<int>((after_last_hit + width - 1) / width);
  }

  int left_end(const uint8_t* pixels, int x) const {
    const auto* border = static_cast<const uint8_t*>(memrchr(pixels, border_, static_cast<std::size_t>(x)));
    return border ? static_cast<int>(border - pixels) + 1 : 0;
  }
  int right_end(const uint8_t* pixels, int x) const {
    const auto* border = static_cast<const uint8_t*>(std::memchr(pixels + x, border_, pixel_width - x));
    return border ? static_cast<int>(border - pixels) - 1 : pixel_width - 1;
  }

  // One seed for every run in [from, to) of row y that is neither border nor filled. Where the
  // run meets a border or an edge of the canvas, that is where its span will end, and the seed
  // says so.
  void seed_runs(int y, int from, int to, int span_row, int span_left, int span_right) {
    const uint8_t* pixels = row(y);
    Next_of_colour next_border(pixels, border_, to), next_fill(pixels, fill_, to);
    for (int x = from; x < to;) {
      x = find_other(pixels, x, to, border_, fill_);
      if (x == to) break;
      const int end = std::min(next_border.at_or_after(x), next_fill.at_or_after(x));
      const int left = x == 0 || pixels[x - 1] == border_ ? x : -1;
      const int right = end == pixel_width ? end - 1 : pixels[end] == border_ ? end - 1 : -1;
      push(Seed{x, y, span_row, span_left, span_right, left, right});
      x = end;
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
  const uint8_t colour = colour_or_drawing_colour(paint_colour);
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
