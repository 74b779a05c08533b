// draw_title and print in the 640x350 mode, each as the programs use it; built twice, with the
// runtime that records the picture's words and with one whose recording does nothing
// (unrecorded_words.cpp), which words_cost.sh runs side by side.
#include <benchmark/benchmark.h>

#include "runtime/kabinet.h"
#include "runtime/state.h"
#include "tests/machine.h"

using namespace kabinet;

namespace {

Adapter& canvas() {
  static Adapter& adapter = [&]() -> Adapter& {
    Adapter& fresh = testing::fresh_canvas();
    fill_glyph_table();
    return fresh;
  }();
  return adapter;
}

// The shell's prompt, drawn again and again over itself.
void title(benchmark::State& state) {
  canvas();
  const Text prompt = "Введите пороль: "_t;
  for (auto _ : state) {
    draw_title(190, 15, 10, 1, prompt, false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(title);

// magicsq's numbers: 361 titles in a table that fills.
void square_of_titles(benchmark::State& state) {
  canvas();
  for (auto _ : state) {
    cls();
    for (int k = 1; k <= 361; ++k) draw_title(32 * (k % 19), 16 * (k / 19 + 1) + 9, 10, 1, format_number(k), false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(square_of_titles);

// A line of 40 characters printed in the same place.
void printed_line(benchmark::State& state) {
  canvas();
  const Text text = "Введите длину стороны квадрата (не боль"_t;
  for (auto _ : state) {
    locate(10, 1);
    print({text});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(printed_line);

// The prompt's echo: one character.
void echoed_character(benchmark::State& state) {
  canvas();
  locate(12, 1);
  const Text character = "ж"_t;
  int column = 0;
  for (auto _ : state) {
    if (++column == 80) column = 1, locate(12, 1);
    print({character}, stay);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(echoed_character);

}  // namespace

BENCHMARK_MAIN();
