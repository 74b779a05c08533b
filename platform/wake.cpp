// Futexes on words of the shared adapter (not process-private: every program and the monitor
// map the same pages).
#include "platform/wake.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

#include "platform/machine.h"

namespace kabinet::platform {
namespace {

uint32_t* word(std::atomic<uint32_t>& atomic) { return reinterpret_cast<uint32_t*>(&atomic); }

void futex_wait_once(std::atomic<uint32_t>& atomic, uint32_t expected, int64_t timeout_ns) {
  timespec timeout{};
  if (timeout_ns >= 0) {
    timeout.tv_sec = static_cast<time_t>(timeout_ns / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(timeout_ns % 1'000'000'000);
  }
  syscall(SYS_futex, word(atomic), FUTEX_WAIT, expected, timeout_ns >= 0 ? &timeout : nullptr, nullptr, 0);
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer runs a signal's handler at the thread's next call that it intercepts, and the
// futex is not one (and restarts after the signal): the wait goes in slices, each followed by a
// call it does intercept, until the word changes or the time is up. Every wake here changes the word.
void futex_wait(std::atomic<uint32_t>& atomic, uint32_t expected, int64_t timeout_ns) {
  constexpr int64_t slice_ns = 50'000'000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(timeout_ns);
  for (;;) {
    const int64_t left = (deadline - std::chrono::steady_clock::now()).count();
    if (timeout_ns >= 0 && left <= 0) return;
    futex_wait_once(atomic, expected, timeout_ns >= 0 ? std::min(left, slice_ns) : slice_ns);
    sigprocmask(SIG_BLOCK, nullptr, nullptr);
    if (atomic.load() != expected) return;
  }
}
#else
void futex_wait(std::atomic<uint32_t>& atomic, uint32_t expected, int64_t timeout_ns) {
  futex_wait_once(atomic, expected, timeout_ns);
}
#endif

void futex_wake_all(std::atomic<uint32_t>& atomic) {
  syscall(SYS_futex, word(atomic), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

void notify_input(Adapter& adapter) {
  adapter.sync.input_epoch.fetch_add(1);
  futex_wake_all(adapter.sync.input_epoch);
}

void power_off(Adapter& adapter) {
  adapter.sync.power_off.store(1);
  notify_input(adapter);
}

void wait_for_input(Adapter& adapter, Wait_kind kind, uint32_t seen_epoch, int64_t timeout_ns) {
  Sync& sync = adapter.sync;
  sync.wait_epoch.store(seen_epoch);
  sync.wait_kind.store(kind);
  sync.wait_count.fetch_add(1);
  futex_wake_all(sync.wait_count);
  futex_wait(sync.input_epoch, seen_epoch, timeout_ns);
  sync.wait_kind.store(running);
}

void sleep_on_input(Adapter& adapter, uint32_t seen_epoch) { futex_wait(adapter.sync.input_epoch, seen_epoch, -1); }

void video_changed(Adapter& adapter) {
  adapter.video.generation.fetch_add(1);
  if (adapter.video.presenter_waiting.exchange(0) != 0) futex_wake_all(adapter.video.generation);
}

Word_seen video_word(Adapter& adapter, uint32_t seen_generation) {
  adapter.video.presenter_waiting.store(1);
  return {&adapter.video.generation, seen_generation};
}

void wait_for_video(Adapter& adapter, uint32_t seen_generation, int64_t timeout_ns) {
  const Word_seen video = video_word(adapter, seen_generation);
  futex_wait(*video.word, video.seen, timeout_ns);
}

// The flag costs the program one exchange a key while nobody waits for room.
void keys_taken(Adapter& adapter) {
  if (adapter.keyboard.producer_waiting.exchange(0) != 0) futex_wake_all(adapter.keyboard.producer_waiting);
}

// The producer sleeps on its own flag, not on head: whoever wakes it (the program taking a key,
// the producer's other thread giving up) lowers the flag first, so a wake-up that comes before
// the sleep finds the word changed and cannot be lost. The flag is raised before head is read: a
// key taken after that read lowers it, one taken before it changed head.
bool wait_for_room(Adapter& adapter, const std::atomic<bool>& given_up) {
  Keyboard& keyboard = adapter.keyboard;
  bool room = false;
  for (;;) {
    keyboard.producer_waiting.store(1);
    room = keyboard.tail.load() - keyboard.head.load() < key_ring_size;
    if (room || given_up.load()) break;
    futex_wait(keyboard.producer_waiting, 1, -1);
  }
  keyboard.producer_waiting.store(0);
  return room;
}

void stop_waiting_for_room(Adapter& adapter) {
  adapter.keyboard.producer_waiting.store(0);
  futex_wake_all(adapter.keyboard.producer_waiting);
}

void monitor_ready(Adapter& adapter) {
  adapter.sync.monitor_ready.store(1);
  futex_wake_all(adapter.sync.monitor_ready);
}

bool wait_for_monitor(Adapter& adapter, int64_t timeout_ns) {
  if (adapter.sync.monitor_ready.load() == 0) futex_wait(adapter.sync.monitor_ready, 0, timeout_ns);
  return adapter.sync.monitor_ready.load() != 0;
}

bool program_settled(const Adapter& adapter) {
  const Sync& sync = adapter.sync;
  return sync.wait_kind.load() != running && sync.wait_epoch.load() == sync.input_epoch.load();
}

void wait_for_program(Adapter& adapter, uint32_t seen_wait_count, int64_t timeout_ns) {
  futex_wait(adapter.sync.wait_count, seen_wait_count, timeout_ns);
}

Word_seen program_wait_word(Adapter& adapter, uint32_t seen_wait_count) {
  return {&adapter.sync.wait_count, seen_wait_count};
}

void wake_all(std::atomic<uint32_t>& word) { futex_wake_all(word); }

void wait_for_any(std::span<const Word_seen> words, std::chrono::steady_clock::time_point deadline) {
  futex_waitv waits[waits_at_most]{};
  const std::size_t count = std::min(words.size(), waits_at_most);
  for (std::size_t i = 0; i < count; ++i)
    waits[i] = {.val = words[i].seen,
                .uaddr = reinterpret_cast<uint64_t>(word(*words[i].word)),
                .flags = FUTEX_32,
                .__reserved = 0};
#if defined(__SANITIZE_THREAD__)
  // In slices, as futex_wait's, for the signals ThreadSanitizer holds back until an intercepted call.
  deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
#endif
  // steady_clock is CLOCK_MONOTONIC, the clock the kernel is told the deadline is on.
  const auto since_boot = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_boot);
  const timespec until{static_cast<time_t>(seconds.count()),
                       static_cast<long>(std::chrono::nanoseconds(since_boot - seconds).count())};
  const bool endless = deadline == std::chrono::steady_clock::time_point::max();
  if (syscall(SYS_futex_waitv, waits, count, 0, endless ? nullptr : &until, CLOCK_MONOTONIC) < 0 && errno == ENOSYS)
    fail("this kernel cannot wait on several words at once (Linux 5.16 can)");
}

}  // namespace kabinet::platform
