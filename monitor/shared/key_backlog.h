// Keys that come faster than the program takes them, a pasted text or a burst of typing: kept in
// order and moved into the keyboard queue as it has room, so that none is lost to its 16 places.
// Every monitor types through it, and rings its own bell when a key had to be dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "platform/adapter.h"

namespace kabinet::monitor {

class Key_backlog {
 public:
  // Room for the longest paste a page may send (a key at most for each of its bytes), and far
  // above any line a prompt takes.
  static constexpr std::size_t capacity = 65536;

  using Clock = std::chrono::steady_clock;

  // A program whose queue has been full this long, without its taking a key, is busy: a key
  // typed at it then is dropped, as the old type-ahead buffer dropped it. Keys that fill the queue
  // in less time wait here instead: they came together only because the monitor, or the network
  // in front of a page, was late to pass them on, and the program was taking its keys.
  static constexpr Clock::duration busy_after = std::chrono::seconds(1);

  // now: the clock that tells how long the queue has been full (a test's own, else the steady clock)
  explicit Key_backlog(Clock::time_point (*now)() = steady_now) : now_(now) {}
  Key_backlog(const Key_backlog&) = delete;
  Key_backlog& operator=(const Key_backlog&) = delete;
  ~Key_backlog() { clear(); }

  // How the keys come.
  enum class Arrival {
    typed,      // straight into the queue unless keys wait here, a busy program's full queue dropping
                // them as the old type-ahead buffer did
    held_back,  // behind those waiting here, in order, until the queue has room: a paste, or every key
                // where typing cannot be told from pasting
  };

  // The keys into the keyboard queue, or here to wait for it; true when one of them was dropped
  // (the queue or the backlog full), which the monitor's bell tells the person.
  [[nodiscard]] bool type(Adapter& adapter, std::span<const Key> keys, Arrival arrival);

  // Into the keyboard queue, oldest first, while it has room.
  void feed(Adapter& adapter);

  // Ctrl-Break discards the keys waiting. A key leaves no trace here, as it leaves none in the
  // queue: the keys of a password pass through.
  void clear();

  bool empty() const { return keys_.empty(); }

 private:
  static Clock::time_point steady_now() { return Clock::now(); }

  Clock::time_point (*now_)();
  std::deque<Key> keys_;
  uint32_t head_seen_ = 0;        // where the program's taking stood at the last look
  Clock::time_point moved_at_{};  // the last look that found the queue moving: a key in or out
};

}  // namespace kabinet::monitor
