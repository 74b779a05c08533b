// One thread that watches the screens of many seats and sends each page what changed: it sleeps
// on all their video generations at once (and on each drawing program's next wait), so that a
// room whose programs draw on the same clock tick wakes a few times a tick, not once a seat.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wake.h"

namespace kabinet::monitor {

class Seat;

class Screen_watch {
 public:
  // Its own word is one of the words it sleeps on.
  static constexpr std::size_t capacity = platform::waits_at_most - 1;

  Screen_watch();
  ~Screen_watch();
  Screen_watch(const Screen_watch&) = delete;
  Screen_watch& operator=(const Screen_watch&) = delete;

  std::size_t seats() const;
  void add(Seat& seat);
  // Once this returns the thread no longer looks at the seat.
  void remove(Seat& seat);
  // Something a seat waits for besides its screen came (a page, a write done): it looks again.
  void wake();

 private:
  void run();

  mutable std::mutex mutex_;  // held while the thread looks at the seats
  std::vector<Seat*> seats_;
  bool stopping_ = false;
  std::atomic<uint32_t> woken_{0};
  std::thread thread_;
};

}  // namespace kabinet::monitor
