// The keyboard queue: one producer (the monitor or the harness), one consumer (the program
// that runs). A key that finds the queue full is dropped, as the old type-ahead buffer did; a
// producer that keeps keys of its own back sleeps until the program has taken some.
#pragma once

#include <utility>

#include "platform/adapter.h"
#include "platform/wake.h"

namespace kabinet::platform {

inline uint32_t keys_waiting(const Adapter& adapter) {
  return adapter.keyboard.tail.load() - adapter.keyboard.head.load();
}

// Producer. False when the queue was full and the key was dropped.
inline bool push_key(Adapter& adapter, Key key) {
  Keyboard& keyboard = adapter.keyboard;
  const uint32_t tail = keyboard.tail.load();
  if (tail - keyboard.head.load() >= key_ring_size) return false;
  keyboard.ring[tail % key_ring_size] = key;
  keyboard.tail.store(tail + 1);
  notify_input(adapter);
  return true;
}

// Producer: Ctrl-Break is a signal beside the queue.
inline void press_break(Adapter& adapter) {
  adapter.keyboard.break_pending.store(1);
  notify_input(adapter);
}

// Consumer.
inline bool pop_key(Adapter& adapter, Key& key) {
  Keyboard& keyboard = adapter.keyboard;
  const uint32_t head = keyboard.head.load();
  if (head == keyboard.tail.load()) return false;
  // A key taken leaves no trace in the ring: the keys of a password pass through it.
  key = std::exchange(keyboard.ring[head % key_ring_size], Key{});
  keyboard.head.store(head + 1);
  keys_taken(adapter);
  return true;
}

// Consumer.
inline void clear_keys(Adapter& adapter) {
  Keyboard& keyboard = adapter.keyboard;
  const uint32_t tail = keyboard.tail.load();
  for (uint32_t taken = keyboard.head.load(); taken != tail; ++taken) keyboard.ring[taken % key_ring_size] = Key{};
  keyboard.head.store(tail);
  keys_taken(adapter);
}

}  // namespace kabinet::platform
