// The threads beside a back end's loop that sleep on the machine's words for it: a change of the
// video, and room in the keyboard queue while pasted keys wait in the backlog. Each turns what it
// saw into the back end's own wake-up (an eventfd, a desktop event, a locked feed), so that the
// loop sleeps until there is something to do instead of looking every few milliseconds. Each
// thread ends and is joined when its watcher is stopped or destroyed, the machine still mapped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/adapter.h"

namespace kabinet::monitor {

// A changed video generation becomes one wake-up, and no other until the loop has taken it and
// `pause` has passed: a program that draws without pause costs the loop one frame at a time.
class Video_watcher {
 public:
  // Watches from the generation `seen` (read before the loop last looked at the machine). `wake`
  // runs on the watcher's thread; false when the wake-up could not be delivered, which then needs
  // no taking.
  Video_watcher(Adapter& adapter, uint32_t seen, std::chrono::milliseconds pause, std::function<bool()> wake);
  ~Video_watcher() { stop(); }
  Video_watcher(const Video_watcher&) = delete;
  Video_watcher& operator=(const Video_watcher&) = delete;

  // The loop has taken the wake-up: changes from here on get one of their own.
  void taken();
  void stop();

 private:
  void run(uint32_t seen);

  Adapter& adapter_;
  const std::chrono::milliseconds pause_;
  const std::function<bool()> wake_;
  std::atomic<bool> pending_{false}, stopped_{false};
  std::thread thread_;
};

// While keys wait in the backlog for room in the full keyboard queue: sleeps until the program
// has taken one and calls `room_made` on its thread, for the back end to feed the queue more. The
// thread starts when room is first wanted: a machine nobody pastes into (most of a room's seats)
// costs no thread for it.
class Room_watcher {
 public:
  Room_watcher(Adapter& adapter, std::function<void()> room_made);
  ~Room_watcher() { stop(); }
  Room_watcher(const Room_watcher&) = delete;
  Room_watcher& operator=(const Room_watcher&) = delete;

  // After a feed that left keys in the backlog (room_made may say so too, from the watcher's thread).
  void want_room();
  // A program that has ended, or was switched off, takes no more keys: the watcher ends all the same.
  void stop();

 private:
  void start();
  void run();

  Adapter& adapter_;
  const std::function<void()> room_made_;
  std::atomic<uint32_t> wanted_{0};
  std::atomic<bool> started_{false}, stopped_{false};
  std::mutex starting_;  // a start and a stop, never both at once
  std::thread thread_;
};

}  // namespace kabinet::monitor
