// What kabinet-settings spends on one password: a single argon2id hash at the interactive
// limits, which the shell's check of a typed password costs again.
#include <benchmark/benchmark.h>

#include <string>

#include "shell/settings_file.h"

namespace {

void password_hash_at_interactive_limits(benchmark::State& state) {
  const std::string typed = "\xaf\xa0\xe0\xae\xab\xec";  // a password of six letters, as keys give it
  for (auto _ : state) benchmark::DoNotOptimize(kabinet::shell::password_hash(typed));
}
BENCHMARK(password_hash_at_interactive_limits)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
