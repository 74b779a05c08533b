// The watchers' threads, and their stop: the flag first, then whatever each may sleep on is
// changed and woken, so that a stop that comes just before the sleep cannot be missed.
#include "monitor/shared/watchers.h"

#include <utility>

#include "platform/wake.h"

namespace kabinet::monitor {

Video_watcher::Video_watcher(Adapter& adapter, uint32_t seen, std::chrono::milliseconds pause,
                             std::function<bool()> wake)
    : adapter_(adapter), pause_(pause), wake_(std::move(wake)), thread_([this, seen] { run(seen); }) {}

void Video_watcher::run(uint32_t seen) {
  for (;;) {
    platform::wait_for_video(adapter_, seen, -1);
    if (stopped_.load()) return;
    const uint32_t now = adapter_.video.generation.load();
    if (now == seen) continue;
    seen = now;
    pending_.store(true);
    if (!wake_()) pending_.store(false);
    if (stopped_.load()) return;
    pending_.wait(true);
    if (stopped_.load()) return;
    std::this_thread::sleep_for(pause_);  // changes meanwhile go into the next frame
  }
}

void Video_watcher::taken() {
  pending_.store(false);
  pending_.notify_one();
}

// The generation's bump is one the loop no longer looks at: it is stopping.
void Video_watcher::stop() {
  if (stopped_.exchange(true)) return;
  taken();
  platform::video_changed(adapter_);
  thread_.join();
}

Room_watcher::Room_watcher(Adapter& adapter, std::function<void()> room_made)
    : adapter_(adapter), room_made_(std::move(room_made)) {}

void Room_watcher::start() {
  std::lock_guard lock(starting_);
  if (started_.load() || stopped_.load()) return;
  thread_ = std::thread([this] { run(); });
  started_.store(true);
}

void Room_watcher::run() {
  for (;;) {
    if (stopped_.load()) return;
    wanted_.wait(0);
    if (stopped_.load() || !platform::wait_for_room(adapter_, stopped_)) return;
    wanted_.store(0);
    room_made_();
  }
}

// Once started, the watcher's own thread may want room too (from room_made): it never locks.
void Room_watcher::want_room() {
  if (!started_.load()) start();
  if (wanted_.exchange(1) == 0) wanted_.notify_one();
}

// The lock waits out a start under way; none begins after it. The join is outside it, since the
// thread's room_made may want room meanwhile.
void Room_watcher::stop() {
  if (stopped_.exchange(true)) return;
  { std::lock_guard lock(starting_); }
  if (!started_.load()) return;
  wanted_.store(1);
  wanted_.notify_one();
  platform::stop_waiting_for_room(adapter_);
  thread_.join();
}

}  // namespace kabinet::monitor
