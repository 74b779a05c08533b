// The watchers beside a back end's loop: a wake-up for the room the program makes in the full
// keyboard queue and none before it, one wake-up for a burst of video changes until the loop has
// taken it, and a stop that ends each thread wherever it sleeps, the program gone or not; a wait
// on several machines' words at once, which one thread watching many screens sleeps in.
#include "monitor/shared/watchers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/wake.h"

namespace kabinet::monitor {
namespace {

using namespace std::chrono_literals;

// Waits a bounded time for the count to reach at least `wanted`.
bool reaches(const std::atomic<int>& count, int wanted) {
  for (int tries = 0; tries < 500 && count.load() < wanted; ++tries) std::this_thread::sleep_for(2ms);
  return count.load() >= wanted;
}

void fill_queue(Adapter& adapter) {
  for (int n = 0; n < key_ring_size; ++n) ASSERT_TRUE(platform::push_key(adapter, Key{'a', 0x1e}));
}

TEST(Watchers, RoomIsMadeOnlyWhenTheProgramTakesAKey) {
  Adapter& adapter = *platform::create_machine(true).adapter;
  fill_queue(adapter);
  std::atomic<int> made{0};
  Room_watcher room(adapter, [&] { ++made; });
  room.want_room();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(made.load(), 0) << "woken while the queue is full";
  Key key;
  ASSERT_TRUE(platform::pop_key(adapter, key));
  EXPECT_TRUE(reaches(made, 1));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(made.load(), 1) << "woken again though no room was wanted";
}

// The program ended, or the machine was switched off, with the queue full and keys waiting: the
// program will take none, and the stop must not wait for it.
TEST(Watchers, StopEndsARoomWatcherThatNoProgramWillWake) {
  for (const bool wanted : {false, true}) {
    Adapter& adapter = *platform::create_machine(true).adapter;
    fill_queue(adapter);
    std::atomic<int> made{0};
    Room_watcher room(adapter, [&] { ++made; });
    if (wanted) room.want_room();
    std::this_thread::sleep_for(20ms);
    if (wanted) platform::power_off(adapter);
    room.stop();  // a lost wake-up hangs here until the test's time runs out
    EXPECT_EQ(made.load(), 0);
    EXPECT_EQ(adapter.keyboard.producer_waiting.load(), 0u);
  }
}

TEST(Watchers, ABurstOfVideoChangesIsOneWakeUpUntilTaken) {
  Adapter& adapter = *platform::create_machine(true).adapter;
  std::atomic<int> wakes{0};
  Video_watcher video(adapter, adapter.video.generation.load(), 0ms, [&] {
    ++wakes;
    return true;
  });
  platform::video_changed(adapter);
  ASSERT_TRUE(reaches(wakes, 1));
  for (int n = 0; n < 100; ++n) platform::video_changed(adapter);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(wakes.load(), 1) << "a wake-up for a change before the loop took the first";
  video.taken();  // the changes since the first get one wake-up of their own
  EXPECT_TRUE(reaches(wakes, 2));
  video.taken();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(wakes.load(), 2) << "a wake-up with nothing changed since";
}

// A wake-up that the loop, ending, never takes; and one that could not be delivered, which needs
// no taking.
TEST(Watchers, StopEndsAVideoWatcherWhateverItWaitsFor) {
  for (const bool delivered : {true, false}) {
    Adapter& adapter = *platform::create_machine(true).adapter;
    std::atomic<int> wakes{0};
    Video_watcher video(adapter, adapter.video.generation.load(), 0ms, [&] {
      ++wakes;
      return delivered;
    });
    platform::video_changed(adapter);
    EXPECT_TRUE(reaches(wakes, 1));
    if (!delivered) {
      platform::video_changed(adapter);
      EXPECT_TRUE(reaches(wakes, 2)) << "an undelivered wake-up held the next back";
    }
    video.stop();
  }
}

// One sleep on two machines: the screen of the second, a published wait of the first, or the
// deadline ends it; a word already moved ends it at once.
TEST(Watchers, AWaitOnSeveralMachinesEndsWithTheFirstWordThatMoves) {
  enum class Ending { none, drawn, waited, moved_before };
  const struct {
    const char* name;
    Ending ending;
  } cases[] = {
      {"the second machine's program draws", Ending::drawn},
      {"the first machine's program waits for a key", Ending::waited},
      {"the second machine's screen moved before the wait", Ending::moved_before},
      {"nothing moves: the deadline", Ending::none},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    Adapter& first = *platform::create_machine(true).adapter;
    Adapter& second = *platform::create_machine(true).adapter;
    const platform::Word_seen words[] = {
        platform::program_wait_word(first, first.sync.wait_count.load()),
        platform::video_word(second, second.video.generation.load()),
    };
    if (each.ending == Ending::moved_before) platform::video_changed(second);
    std::thread program([&] {
      std::this_thread::sleep_for(50ms);
      if (each.ending == Ending::drawn) platform::video_changed(second);
      if (each.ending == Ending::waited)
        platform::wait_for_input(first, waiting_for_key, first.sync.input_epoch.load(), 0);
    });
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + (each.ending == Ending::none ? 200ms : 20s);
    platform::wait_for_any(words, deadline);
    const auto took = std::chrono::steady_clock::now() - start;
    program.join();
    if (each.ending == Ending::none) {
      EXPECT_GE(took, 200ms) << "it ended before the deadline";
    } else {
      EXPECT_LT(took, 10s) << "it slept on a word that moved";
    }
  }
}

}  // namespace
}  // namespace kabinet::monitor
