// Keys that come faster than the program takes them, a pasted line or a burst of typing: kept in
// order and moved into the keyboard queue as it has room, so that none is lost to its 16 places.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/adapter.h"

namespace kabinet::monitor {

class Key_backlog {
 public:
  // Far above any line a prompt takes; a paste beyond it is cut.
  static constexpr std::size_t capacity = 4096;

  // False when the backlog is full and the key is lost.
  bool add(Key key);

  // Into the keyboard queue, oldest first, while it has room.
  void feed(Adapter& adapter);

  // Ctrl-Break discards the keys waiting.
  void clear() { keys_.clear(); }

  bool empty() const { return keys_.empty(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace kabinet::monitor
