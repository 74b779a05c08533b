// The backlog in front of the keyboard queue: push_key refuses a key while the queue is full.
#include "monitor/shared/key_backlog.h"

#include "monitor/shared/wipe.h"
#include "platform/keyboard.h"

namespace kabinet::monitor {

bool Key_backlog::type(Adapter& adapter, std::span<const Key> keys, Arrival arrival) {
  feed(adapter);
  const Clock::time_point now = now_();
  if (const uint32_t head = adapter.keyboard.head.load(); head != head_seen_) {
    head_seen_ = head;  // the program has taken keys since the last look
    moved_at_ = now;
  }
  bool dropped = false;
  for (const Key& key : keys) {
    if (keys_.empty() && platform::push_key(adapter, key)) {
      moved_at_ = now;
      continue;
    }
    if (arrival == Arrival::typed && now - moved_at_ >= busy_after) {
      dropped = true;  // a busy program's full queue
      continue;
    }
    if (keys_.size() >= capacity) return true;
    keys_.push_back(key);
  }
  return dropped;
}

void Key_backlog::feed(Adapter& adapter) {
  while (!keys_.empty() && platform::push_key(adapter, keys_.front())) {
    wipe_object(keys_.front());
    keys_.pop_front();
  }
}

void Key_backlog::clear() {
  for (Key& key : keys_) wipe_object(key);
  keys_.clear();
}

}  // namespace kabinet::monitor
