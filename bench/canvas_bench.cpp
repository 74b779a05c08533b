// The canvas's whole-screen operations against a plain memset of the 640x350 plane, measured
// in the same run, and the real-clock length of the title font's typing pause. Prints the
// ratios at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/machine.h"
#include "runtime/kabinet.h"
#include "runtime/state.h"
#include "tests/machine.h"

using namespace kabinet;

namespace {

Adapter& canvas() {
  static Adapter& adapter = testing::fresh_canvas();
  detail::runtime.adapter = &adapter;
  return adapter;
}

void plain_memset(benchmark::State& state) {
  Adapter& adapter = canvas();
  uint8_t colour = 0;
  for (auto _ : state) {
    std::memset(adapter.video.pixels, ++colour & 7, sizeof adapter.video.pixels);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(plain_memset);

// Each fill recolours the whole screen: the colours take turns and the border is never there.
void full_screen_paint(benchmark::State& state) {
  canvas();
  cls();
  int turn = 0;
  for (auto _ : state) {
    paint(320, 175, ++turn % 2 ? 12 : 13, 14);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(full_screen_paint);

void full_screen_filled_box(benchmark::State& state) {
  canvas();
  int colour = 0;
  for (auto _ : state) {
    line(0, 0, 639, 349, ++colour & 15, Line_form::filled_box);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(full_screen_filled_box);

// One glyph's pause of an animated title on the host's clock.
void animated_title_pause(benchmark::State& state) {
  static Adapter& real = *platform::create_machine(false).adapter;
  detail::runtime.adapter = &real;
  for (auto _ : state) detail::pause_for(platform::clock_units_per_second / 100);
}
BENCHMARK(animated_title_pause)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

class Ratio_reporter : public benchmark::ConsoleReporter {
 public:
  Ratio_reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double memset_time = times_["plain_memset"];
    if (memset_time <= 0) return;
    std::printf("\nfull-screen paint: %.2f times the memset of the plane (target: at most 4)\n",
                times_["full_screen_paint"] / memset_time);
    std::printf("full-screen filled box: %.2f times the memset of the plane (target: at most 1.5)\n",
                times_["full_screen_filled_box"] / memset_time);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
