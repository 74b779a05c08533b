// A program's whole run on a machine of its own, with its keys typed ahead: the CPU time of the
// process from its start to its end, as an upper bound of what its picture costs. Built once a
// program, with BENCH_KEYS the keys typed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "runtime/program.h"
#include "runtime/state.h"

namespace {

void run_program_once() {
  kabinet::Adapter& adapter = *kabinet::platform::create_machine(true).adapter;
  kabinet::detail::start_runtime(adapter);
  for (const char key : std::string_view(BENCH_KEYS))
    kabinet::platform::push_key(adapter, kabinet::Key{static_cast<uint8_t>(key), 0});
  program();
  kabinet::end_program();
}

void whole_run(benchmark::State& state) {
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) run_program_once();
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not end normally");
      break;
    }
    state.SetIterationTime(static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
  }
}
BENCHMARK(whole_run)->Name(BENCH_NAME)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
