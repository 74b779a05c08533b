// The backlog in front of the keyboard queue: push_key refuses a key while the queue is full.
#include "monitor/key_backlog.h"

#include "platform/keyboard.h"

namespace kabinet::monitor {

bool Key_backlog::add(Key key) {
  if (keys_.size() >= capacity) return false;
  keys_.push_back(key);
  return true;
}

void Key_backlog::feed(Adapter& adapter) {
  while (!keys_.empty() && platform::push_key(adapter, keys_.front())) keys_.pop_front();
}

}  // namespace kabinet::monitor
