// The wake-up words: how programs, the monitor and the harness sleep until something happens,
// instead of polling.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

#include "platform/adapter.h"

namespace kabinet::platform {

// Producers of input (monitor, harness): after a key, a mouse change, a clock step, Ctrl-Break
// or power off.
void notify_input(Adapter& adapter);

// Switches the machine off: every program ends at its next wait. Safe in a signal handler.
void power_off(Adapter& adapter);

// Program: publish what it waits for and the input epoch it last saw (read before it looked at
// its input), then sleep until the epoch moves on or the timeout passes (negative: no timeout).
void wait_for_input(Adapter& adapter, Wait_kind kind, uint32_t seen_epoch, int64_t timeout_ns);

// A program that launched another: sleep until the epoch moves on from the one seen, without
// publishing a wait (the program it launched is the one that waits for input).
void sleep_on_input(Adapter& adapter, uint32_t seen_epoch);

// Program: after drawing anything.
void video_changed(Adapter& adapter);

// Monitor: sleep until the video generation differs from the one seen, or the timeout passes.
void wait_for_video(Adapter& adapter, uint32_t seen_generation, int64_t timeout_ns);

// One word of a wait on several: sleeping goes on while the word holds what was seen.
struct Word_seen {
  std::atomic<uint32_t>* word;
  uint32_t seen;
};
// At most this many words in one wait (the kernel's bound).
inline constexpr std::size_t waits_at_most = 128;
// Monitor: a wait on this machine's video generation, as wait_for_video's (the program's next
// change wakes it).
Word_seen video_word(Adapter& adapter, uint32_t seen_generation);
// Monitor, harness: a wait for the program's next published wait.
Word_seen program_wait_word(Adapter& adapter, uint32_t seen_wait_count);
// Sleeps until one of the words no longer holds what was seen, one is woken, or the deadline
// passes; it may return sooner. The words may lie in different machines.
void wait_for_any(std::span<const Word_seen> words, std::chrono::steady_clock::time_point deadline);
// Wakes whoever sleeps on the word in wait_for_any, once the word was changed.
void wake_all(std::atomic<uint32_t>& word);

// Program: after taking keys from the keyboard queue; wakes a producer waiting for room.
void keys_taken(Adapter& adapter);
// Producer of keys: sleep until the keyboard queue has room for one more (true), or until
// `given_up` is set and stop_waiting_for_room called (false): a program that has ended or was
// switched off takes no more keys, and the producer's watcher must end all the same.
bool wait_for_room(Adapter& adapter, const std::atomic<bool>& given_up);
// Another thread of the producer, once it has set `given_up`: wait_for_room returns.
void stop_waiting_for_room(Adapter& adapter);

// Monitor: it shows the machine and has decided whether there is a mouse.
void monitor_ready(Adapter& adapter);
// Host: sleep until the monitor is ready or the timeout passes; true when it is.
bool wait_for_monitor(Adapter& adapter, int64_t timeout_ns);

// Harness: the program waits for input it has seen all of (or has not yet started to run).
bool program_settled(const Adapter& adapter);
// Harness: sleep until the program publishes a wait other than the one counted, or the timeout.
void wait_for_program(Adapter& adapter, uint32_t seen_wait_count, int64_t timeout_ns);

}  // namespace kabinet::platform
