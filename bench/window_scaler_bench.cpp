// The window's scaler: the whole picture (a new size, a program that redraws the screen), one
// row of text (the marquee) and one cell (the cursor's blink), for the usual picture sizes; and
// the blink's update of the picture drawn from the adapter, which finds the one cell changed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "monitor/shared/picture.h"
#include "monitor/window/scaler.h"

using namespace kabinet;
using namespace kabinet::monitor;

namespace {

std::vector<uint32_t> noise() {
  std::vector<uint32_t> canvas(pixel_width * pixel_height);
  uint32_t state = 1;
  for (uint32_t& pixel : canvas) pixel = 0xFF000000u | ((state = state * 1103515245u + 12345u) >> 8);
  return canvas;
}

void scale(benchmark::State& state, Rect area) {
  const Size picture{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  Scaler scaler;
  scaler.set_size(picture);
  const std::vector<uint32_t> canvas = noise();
  std::vector<uint32_t> out(static_cast<std::size_t>(picture.width) * picture.height);
  for (auto _ : state) {
    scaler.scale(canvas.data(), area, out.data(), picture.width);
    benchmark::ClobberMemory();
  }
}

void whole_picture(benchmark::State& state) { scale(state, {0, 0, pixel_width, pixel_height}); }
void text_row(benchmark::State& state) { scale(state, {0, 0, pixel_width, 14}); }
void cursor_cell(benchmark::State& state) { scale(state, {8 * 40, 14 * 12, 8, 14}); }

void draw_text_blink(benchmark::State& state) {
  static Video video{};
  video.mode = text_mode;
  for (auto& row : video.cells)
    for (Cell& cell : row) cell = Cell{'A', 0x07};
  video.cursor = Hardware_cursor{12, 40, 1, 12, 13};
  Picture picture;
  bool cursor_shown = false;
  for (auto _ : state) benchmark::DoNotOptimize(picture.update(video, {true, cursor_shown = !cursor_shown}, {}));
}

#define SIZES Args({1280, 960})->Args({1600, 1200})->Args({2880, 2160})
BENCHMARK(whole_picture)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(text_row)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(cursor_cell)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(draw_text_blink)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
