// The keyboard queue: one producer (the monitor or the harness), one consumer (the program
// that runs). A key that finds the queue full is dropped, as the old type-ahead buffer did; a
// producer that keeps keys of its own back sleeps until the program has taken some.
#pragma once

#include <utility>

#include "platform/adapter.h"
#include "platform/wake.h"

namespace kabinet::platform {

// The two indexes are never more than the ring's size apart, whatever each side has seen of the
// other. Indexes further apart are not this queue's but scribbled by some writer of the shared
// memory: each side then takes the queue as empty from where the other index stands, so that keys
// flow again instead of being dropped, or read as garbage, for ever.
inline bool scribbled(uint32_t head, uint32_t tail) { return tail - head > key_ring_size; }

inline uint32_t keys_waiting(const Adapter& adapter) {
  const uint32_t head = adapter.keyboard.head.load(), tail = adapter.keyboard.tail.load();
  return scribbled(head, tail) ? 0 : tail - head;
}

// Producer. False when the queue was full and the key was dropped.
inline bool push_key(Adapter& adapter, Key key) {
  Keyboard& keyboard = adapter.keyboard;
  const uint32_t head = keyboard.head.load();
  uint32_t tail = keyboard.tail.load();
  if (scribbled(head, tail)) tail = head;
  if (tail - head >= key_ring_size) return false;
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
  const uint32_t tail = keyboard.tail.load();
  if (scribbled(head, tail)) {
    keyboard.head.store(tail);
    return false;
  }
  if (head == tail) return false;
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
  const uint32_t head = keyboard.head.load();
  const uint32_t waiting = scribbled(head, tail) ? key_ring_size : tail - head;
  for (uint32_t taken = 0; taken < waiting; ++taken) keyboard.ring[(head + taken) % key_ring_size] = Key{};
  keyboard.head.store(tail);
  keys_taken(adapter);
}

}  // namespace kabinet::platform
