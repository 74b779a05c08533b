// A program polling inkey sleeps: through the ticks of the clock when it looks at the keys alone,
// and waking on each tick when it reads the time between its looks, so that its clock moves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/wake.h"
#include "runtime/kabinet.h"
#include "tests/machine.h"

using namespace kabinet;

namespace {

// The harness's part: 50 ticks of virtual time, each handed over when the program has settled,
// then a key. Returns how many waits the program published during the ticks.
uint32_t waits_over_ticks(Adapter& adapter) {
  const auto settled = [&adapter] {
    for (int tries = 0; tries < 2000 && !platform::program_settled(adapter); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  settled();
  const uint32_t before = adapter.sync.wait_count.load();
  for (int tick = 0; tick < 50; ++tick) {
    const uint32_t count = adapter.sync.wait_count.load();
    platform::set_virtual_clock(adapter, adapter.clock.virtual_units.load() + platform::clock_units_per_tick);
    if (adapter.sync.wait_kind.load() != waiting_for_key) platform::wait_for_program(adapter, count, 2'000'000'000);
    settled();
  }
  const uint32_t waits = adapter.sync.wait_count.load() - before;
  platform::push_key(adapter, Key{'x', 0x2D});
  return waits;
}

TEST(KeyWait, AKeyAlonePollSleepsThroughTheTicks) {
  Adapter& adapter = kabinet::testing::fresh_machine();
  std::atomic<uint32_t> waits{0};
  std::thread harness([&] { waits = waits_over_ticks(adapter); });
  Text key;
  while ((key = inkey()).empty()) {
  }
  harness.join();
  EXPECT_EQ(key, "x"_t);
  EXPECT_EQ(waits.load(), 0u);
}

TEST(KeyWait, APollThatReadsTheTimeWakesOnEveryTick) {
  Adapter& adapter = kabinet::testing::fresh_machine();
  std::atomic<uint32_t> waits{0};
  std::thread harness([&] { waits = waits_over_ticks(adapter); });
  const double start = timer();
  double last = start;
  Text key;
  while ((key = inkey()).empty()) last = timer();
  harness.join();
  EXPECT_EQ(key, "x"_t);
  EXPECT_GE(waits.load(), 50u);
  EXPECT_NEAR(last - start, 50 * 0.054925493219799, 0.06) << "the program saw the clock move";
}

// The keys of a password pass through the ring: taken, or discarded by Ctrl-Break, they are gone
// from the shared memory too.
TEST(KeyWait, AKeyTakenOrDiscardedLeavesNoTraceInTheRing) {
  Adapter& adapter = kabinet::testing::fresh_machine();
  for (const char character : {'p', 'a', 's', 's'})
    platform::push_key(adapter, Key{static_cast<uint8_t>(character), 0});
  EXPECT_EQ(inkey(), "p"_t);
  EXPECT_EQ(inkey(), "a"_t);
  platform::clear_keys(adapter);
  for (const Key& key : adapter.keyboard.ring) EXPECT_EQ(key.character, 0);
}

}  // namespace
