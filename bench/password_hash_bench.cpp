// What kabinet-settings spends on one password: a single argon2id hash at the interactive
// limits, which the shell's check of a typed password costs again; and what a check costs for
// the hashes a settings file may hold: at those limits, at the ceiling the shell allows (m=262144,
// t=8), and for a hash of 4 GiB (m=4194304, t=1) that the shell took before there was a ceiling
// and now refuses; the time grows with m times t, so t=100 costs about 100 times that.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>

#include "settings/settings.h"
#include "settings/settings_file.h"

namespace {

const std::string typed = "\xaf\xa0\xe0\xae\xab\xec";  // a password of six letters, as keys give it

void password_hash_at_interactive_limits(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kabinet::shell::password_hash(typed));
}
BENCHMARK(password_hash_at_interactive_limits)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Arguments: the passes (t) and the memory in KiB (m) of the hash checked.
void password_check(benchmark::State& state) {
  char hash[crypto_pwhash_STRBYTES];
  if (sodium_init() < 0 || crypto_pwhash_argon2id_str(hash, typed.data(), typed.size(), state.range(0),
                                                      static_cast<std::size_t>(state.range(1)) * 1024) != 0) {
    state.SkipWithError("no memory for the hash");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(kabinet::shell::password_matches(hash, typed));
}
BENCHMARK(password_check)
    ->ArgNames({"t", "m"})
    ->Args({2, 65536})
    ->Args({8, 262144})
    ->Args({1, 4194304})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
