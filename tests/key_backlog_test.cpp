// The keys held back in front of the keyboard queue: none lost, none out of order, at most the
// backlog's capacity, discarded by Ctrl-Break; keys typed straight into the queue unless others
// wait, and dropped only by a program busy with its queue full; every drop told, for the monitor's
// bell; and the producer's sleep until the program has taken a key from the full queue.
#include "monitor/shared/key_backlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace kabinet::monitor {
namespace {

// Key number n, told apart from the 65,535 numbered before and after it.
Key numbered(int n) { return Key{static_cast<uint8_t>(n % 256), static_cast<uint8_t>(n / 256 % 256)}; }
int number_of(Key key) { return key.character + 256 * key.scan; }

struct Step {
  enum { type, typed, paste, take, ctrl_break, pause } what;
  // type: keys held back one at a time, as the terminal's come; typed, paste: keys that come in
  // one call, typed or held back; take: keys the program takes, -1 all; pause: milliseconds that
  // pass
  int count = 0;
};

// The backlog's clock, moved by the pause steps.
Key_backlog::Clock::time_point clock_now{};
Key_backlog::Clock::time_point test_clock() { return clock_now; }

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> taken;  // the numbers of the keys the program took, in order
  int rings = 0;           // the calls that said a key was dropped
};

std::vector<int> numbers(int from, int to) {
  std::vector<int> result;
  for (int n = from; n < to; ++n) result.push_back(n % 65536);
  return result;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Case cases[] = {
    {"a line of 44 arrives whole", {{Step::type, 44}, {Step::take, -1}}, numbers(0, 44)},
    {"keys typed later come after those held back",
     {{Step::type, 20}, {Step::take, 5}, {Step::type, 3}, {Step::take, -1}},
     numbers(0, 23)},
    {"beyond the capacity and the queue's room keys are lost",
     {{Step::type, Key_backlog::capacity + key_ring_size + 4}, {Step::take, -1}},
     numbers(0, Key_backlog::capacity + key_ring_size),
     4},
    {"the queue's room counts once it is fed",
     {{Step::type, 16}, {Step::type, Key_backlog::capacity}, {Step::take, -1}},
     numbers(0, 16 + Key_backlog::capacity)},
    // The program empties the queue itself when it acts on the break.
    {"ctrl-break discards the keys waiting",
     {{Step::type, 30}, {Step::take, 2}, {Step::ctrl_break}, {Step::type, 2}, {Step::take, -1}},
     numbers(0, 2) + numbers(30, 32)},
    {"a paste as long as the capacity arrives whole",
     {{Step::paste, Key_backlog::capacity}, {Step::take, -1}},
     numbers(0, Key_backlog::capacity)},
    {"a paste beyond the capacity and the queue's room rings once",
     {{Step::paste, Key_backlog::capacity + key_ring_size + 9}, {Step::take, -1}},
     numbers(0, Key_backlog::capacity + key_ring_size),
     1},
    {"typed keys that find the queue just filled wait for the program",
     {{Step::typed, 10}, {Step::typed, 10}, {Step::take, -1}},
     numbers(0, 20)},
    {"typed at a program that has left its queue full a second, keys are dropped",
     {{Step::typed, 16}, {Step::pause, 999}, {Step::typed, 1}, {Step::pause, 1}, {Step::typed, 3}, {Step::take, -1}},
     numbers(0, 17),
     1},
    {"and behind keys waiting for it",
     {{Step::typed, 18}, {Step::pause, 1000}, {Step::typed, 2}, {Step::take, -1}},
     numbers(0, 18),
     1},
    {"a program that takes a key is no longer busy",
     {{Step::typed, 18}, {Step::pause, 5000}, {Step::take, 1}, {Step::pause, 999}, {Step::typed, 2}, {Step::take, -1}},
     numbers(0, 20)},
    {"typed keys wait behind a paste's", {{Step::paste, 20}, {Step::typed, 5}, {Step::take, -1}}, numbers(0, 25)},
};

TEST(KeyBacklog, FeedsTheQueueAsItHasRoom) {
  for (const Case& c : cases) {
    Adapter& adapter = *platform::create_machine(true).adapter;
    Key_backlog backlog(test_clock);
    int next = 0, rings = 0;
    std::vector<int> taken;
    for (const Step& step : c.steps) {
      switch (step.what) {
        case Step::type:
          for (int i = 0; i < step.count; ++i) {
            const Key key = numbered(next++);
            if (backlog.type(adapter, {&key, 1}, Key_backlog::Arrival::held_back)) ++rings;
          }
          break;
        case Step::typed:
        case Step::paste: {
          std::vector<Key> keys;
          keys.reserve(step.count);
          for (int i = 0; i < step.count; ++i) keys.push_back(numbered(next++));
          const auto arrival = step.what == Step::typed ? Key_backlog::Arrival::typed : Key_backlog::Arrival::held_back;
          if (backlog.type(adapter, keys, arrival)) ++rings;
          break;
        }
        case Step::take:
          for (int n = 0; n != step.count; ++n) {
            Key key;
            if (!platform::pop_key(adapter, key)) break;
            taken.push_back(number_of(key));
            backlog.feed(adapter);  // as the monitor does when woken
          }
          break;
        case Step::ctrl_break:
          backlog.clear();
          platform::clear_keys(adapter);
          break;
        case Step::pause:
          clock_now += std::chrono::milliseconds(step.count);
          break;
      }
    }
    EXPECT_EQ(taken, c.taken) << c.name;
    EXPECT_EQ(rings, c.rings) << c.name;
    EXPECT_TRUE(backlog.empty()) << c.name;
  }
}

// A producer asleep on the full queue wakes when the program takes a key or empties the queue,
// and when its own other thread gives up on the program (which then has ended).
TEST(KeyBacklog, TheProducerSleepsUntilTheProgramMakesRoom) {
  enum class Wake { pop, clear, give_up };
  for (const Wake wake : {Wake::pop, Wake::clear, Wake::give_up}) {
    Adapter& adapter = *platform::create_machine(true).adapter;
    for (int n = 0; n < key_ring_size; ++n) ASSERT_TRUE(platform::push_key(adapter, numbered(n)));
    std::atomic<bool> given_up{false}, woken{false}, room{false};
    std::thread producer([&] {
      room = platform::wait_for_room(adapter, given_up);
      woken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(woken) << "awake while the queue is full";
    Key key;
    switch (wake) {
      case Wake::pop:
        platform::pop_key(adapter, key);
        break;
      case Wake::clear:
        platform::clear_keys(adapter);
        break;
      case Wake::give_up:
        given_up = true;
        platform::stop_waiting_for_room(adapter);
        break;
    }
    producer.join();  // a lost wake-up hangs here until the test's time runs out
    EXPECT_TRUE(woken);
    EXPECT_EQ(room.load(), wake != Wake::give_up);
    EXPECT_EQ(adapter.keyboard.producer_waiting.load(), 0u);
  }
}

}  // namespace
}  // namespace kabinet::monitor
