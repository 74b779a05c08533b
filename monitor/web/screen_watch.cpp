#include "monitor/web/screen_watch.h"

#include <algorithm>

#include "monitor/web/seat.h"

namespace kabinet::monitor {

Screen_watch::Screen_watch() : thread_([this] { run(); }) {}

Screen_watch::~Screen_watch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
}

std::size_t Screen_watch::seats() const {
  std::lock_guard lock(mutex_);
  return seats_.size();
}

void Screen_watch::add(Seat& seat) {
  {
    std::lock_guard lock(mutex_);
    seats_.push_back(&seat);
  }
  wake();
}

void Screen_watch::remove(Seat& seat) {
  std::lock_guard lock(mutex_);
  std::erase(seats_, &seat);
}

void Screen_watch::wake() {
  woken_.fetch_add(1);
  platform::wake_all(woken_);
}

// Each turn every seat looks at its screen and says what it waits for next; the thread sleeps on
// all of it. Its own word is read before the seats look, so a wake that comes while they look
// ends the sleep at once.
void Screen_watch::run() {
  std::vector<platform::Word_seen> words;
  for (;;) {
    auto until = std::chrono::steady_clock::time_point::max();
    words.clear();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      words.push_back({&woken_, woken_.load()});
      const auto now = std::chrono::steady_clock::now();
      for (Seat* seat : seats_) {
        const Seat::Wait wait = seat->look(now);
        if (wait.word.word) words.push_back(wait.word);
        until = std::min(until, wait.until);
      }
    }
    platform::wait_for_any(words, until);
  }
}

}  // namespace kabinet::monitor
