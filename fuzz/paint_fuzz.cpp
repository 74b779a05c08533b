// The flood fill against a plain model of its rule on pictures made of runs: a span is the
// stretch of a row between borders; from a filled span, each pixel above or below it that is
// neither border nor (unless the paint colour is 0) already the paint colour seeds the span
// around it. The model's spans, painted, must be exactly the fill's picture.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "runtime/graphics.h"
#include "runtime/state.h"

namespace {

constexpr int width = kabinet::pixel_width, height = kabinet::pixel_height;
using Plane = std::vector<uint8_t>;

void model_fill(Plane& plane, int start_x, int start_y, uint8_t colour, uint8_t border) {
  const Plane found = plane;
  struct Span {
    int y, left, right;
    auto operator<=>(const Span&) const = default;
  };
  auto span_around = [&](int x, int y) {
    Span span{y, x, x};
    while (span.left > 0 && found[y * width + span.left - 1] != border) --span.left;
    while (span.right < width - 1 && found[y * width + span.right + 1] != border) ++span.right;
    return span;
  };
  if (found[start_y * width + start_x] == border) return;
  std::set<Span> spans{span_around(start_x, start_y)};
  std::vector<Span> waiting(spans.begin(), spans.end());
  while (!waiting.empty()) {
    const Span span = waiting.back();
    waiting.pop_back();
    for (int x = span.left; x <= span.right; ++x) plane[span.y * width + x] = colour;
    for (const int next : {span.y - 1, span.y + 1}) {
      if (next < 0 || next >= height) continue;
      for (int x = span.left; x <= span.right; ++x) {
        const uint8_t pixel = found[next * width + x];
        if (pixel == border || (colour != 0 && pixel == colour)) continue;
        const Span seeded = span_around(x, next);
        if (spans.insert(seeded).second) waiting.push_back(seeded);
        x = seeded.right;  // the rest of that span seeds nothing new
      }
    }
  }
}

// Scattered pixels of the border colour over the whole canvas, from a seed, each pixel one with
// the given chance in sixteen: pictures of full size with regions of every shape.
void scatter(Plane& plane, uint32_t seed, int chance, uint8_t border) {
  uint32_t state = seed | 1;
  for (uint8_t& pixel : plane) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    if (static_cast<int>(state >> 28) < chance) pixel = border;
  }
}

}  // namespace

// Bytes 0-3: start x (two bytes), start y, paint colour and border in one byte; byte 4: the
// background colour in its low four bits, and with bit 4 set the border scattered over the canvas
// (bits 5-7 the chance, bytes 5-8 the seed); then runs of five bytes: row, first x (two bytes),
// length, colour.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kabinet::Adapter& adapter = [] {
    kabinet::Adapter& made = *kabinet::platform::create_machine(true).adapter;
    kabinet::detail::start_runtime(made);
    kabinet::screen(9);
    return std::ref(made);
  }();
  if (size < 5) return 0;
  const int start_x = (data[0] | data[1] << 8) % width, start_y = data[2] % height;
  const uint8_t colour = data[3] & 15, border = data[3] >> 4;
  Plane plane(static_cast<std::size_t>(width) * height, data[4] & 15);
  std::size_t runs = 5;
  if ((data[4] & 16) && size >= 9) {
    scatter(plane, static_cast<uint32_t>(data[5] | data[6] << 8 | data[7] << 16 | data[8] << 24), (data[4] >> 5) + 1,
            border);
    runs = 9;
  }
  for (std::size_t at = runs; at + 5 <= size; at += 5) {
    const int y = data[at] * height / 256, x = (data[at + 1] | data[at + 2] << 8) % width;
    const int length = std::min<int>(data[at + 3] * 3, width - x);
    std::memset(&plane[static_cast<std::size_t>(y) * width + x], data[at + 4] & 15, static_cast<std::size_t>(length));
  }
  std::memcpy(adapter.video.pixels, plane.data(), plane.size());
  model_fill(plane, start_x, start_y, colour, border);
  kabinet::paint(start_x, start_y, colour, border);
  if (std::memcmp(adapter.video.pixels, plane.data(), plane.size()) != 0) __builtin_trap();
  return 0;
}
