// One move step of eatall on a machine of its own, in CPU time: a plain move into a free cell,
// and the most a step does, an eat followed by the board search that finds the only other ball
// in the last of its 140 reads, the score rewritten, the marker and the trail. The board is put
// back between steps outside the measured time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "programs/eatall/game.h"
#include "runtime/state.h"
#include "tests/machine.h"

using namespace kabinet;

namespace {

Adapter& board_with_balls(std::initializer_list<eatall::Cell> balls) {
  static Adapter& adapter = testing::fresh_canvas();
  detail::runtime.adapter = &adapter;
  color(15);
  cls();
  eatall::draw_board();
  for (const eatall::Cell ball : balls) eatall::draw_ball(ball);
  eatall::draw_status_line();
  eatall::draw_start_marker();
  return adapter;
}

void time_steps(benchmark::State& state, const Text& key, std::initializer_list<eatall::Cell> balls) {
  Adapter& adapter = board_with_balls(balls);
  const std::vector<uint8_t> dealt(&adapter.video.pixels[0][0],
                                   &adapter.video.pixels[0][0] + sizeof adapter.video.pixels);
  for (auto _ : state) {
    if (eatall::move_step(key) != eatall::Step_end::played) state.SkipWithError("the step cleared the board");
    state.PauseTiming();
    std::memcpy(adapter.video.pixels, dealt.data(), dealt.size());
    eatall::game.player_col = eatall::game.player_row = 0;
    eatall::game.score = 100;
    state.ResumeTiming();
  }
}

void plain_move(benchmark::State& state) { time_steps(state, chr(0) + "M"_t, {{5, 5}}); }
BENCHMARK(plain_move)->Name("eatall, one move step into a free cell")->MeasureProcessCPUTime();

void eat_and_search(benchmark::State& state) { time_steps(state, chr(0) + "M"_t, {{1, 0}, {13, 9}}); }
BENCHMARK(eat_and_search)->Name("eatall, one move step that eats and searches the board")->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
