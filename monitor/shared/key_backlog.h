// Keys that come faster than the program takes them, a pasted text or a burst of typing: kept in
// order and moved into the keyboard queue as it has room, so that none is lost to its 16 places.
// Every monitor types through it, and rings its own bell when a key had to be dropped.
#pragma once

#include <cstddef>
#include <deque>
#include <span>

#include "platform/adapter.h"

namespace kabinet::monitor {

class Key_backlog {
 public:
  // Room for the longest paste a page may send (a key at most for each of its bytes), and far
  // above any line a prompt takes.
  static constexpr std::size_t capacity = 65536;

  Key_backlog() = default;
  Key_backlog(const Key_backlog&) = delete;
  Key_backlog& operator=(const Key_backlog&) = delete;
  ~Key_backlog() { clear(); }

  // How the keys come.
  enum class Arrival {
    typed,      // straight into the queue unless keys wait here, a full queue dropping them as the old
                // type-ahead buffer did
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
  std::deque<Key> keys_;
};

}  // namespace kabinet::monitor
