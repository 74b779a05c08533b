// The mouse driver's state as both sides see it: the monitor (or the harness) moves the pointer
// and presses buttons as the hand does; the program's driver calls set limits, show, hide and
// place the pointer.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/adapter.h"
#include "platform/clock.h"
#include "platform/wake.h"

namespace kabinet::platform {

struct Pair {
  int low = 0, high = 0;  // x and y, or a minimum and a maximum
  friend bool operator==(const Pair&, const Pair&) = default;
};

constexpr uint32_t pack(Pair pair) {
  return static_cast<uint16_t>(pair.low) | static_cast<uint32_t>(static_cast<uint16_t>(pair.high)) << 16;
}
constexpr Pair unpack(uint32_t word) { return {static_cast<int16_t>(word & 0xFFFF), static_cast<int16_t>(word >> 16)}; }

// The driver's coordinates span 640x350 in the 640x350 mode and 640x200 (8 a cell) in text mode.
constexpr Pair pointer_space(uint32_t mode) { return {pixel_width, mode == graphics_mode ? pixel_height : 200}; }

inline Pair pointer_position(const Mouse& mouse) { return unpack(mouse.position.load()); }

// The position kept within the limits, as the driver keeps it. The driver stores each pair of
// limits minimum first; a pair the other way round, which only a scribbling writer of the shared
// memory leaves, is taken in order.
inline Pair within_limits(const Mouse& mouse, Pair position) {
  const auto within = [](int value, Pair limits) {
    return std::clamp(value, std::min(limits.low, limits.high), std::max(limits.low, limits.high));
  };
  return {within(position.low, unpack(mouse.limits_x.load())), within(position.high, unpack(mouse.limits_y.load()))};
}

// The driver as a reset leaves it: the pointer hidden at the centre, free to go anywhere.
inline void reset_pointer(Mouse& mouse, uint32_t mode) {
  const Pair space = pointer_space(mode);
  mouse.shown.store(-1);
  mouse.limits_x.store(pack({0, space.low - 1}));
  mouse.limits_y.store(pack({0, space.high - 1}));
  mouse.position.store(pack({space.low / 2, space.high / 2}));
}

// Producer: the host's pointer is over this point of the picture.
inline void move_pointer(Adapter& adapter, Pair position) {
  const uint32_t word = pack(within_limits(adapter.mouse, position));
  if (adapter.mouse.position.exchange(word) != word) notify_input(adapter);
}

// A tap's press and release often arrive together, between two of the program's looks at the
// buttons, and a program that reads them as a plain state would see neither. So a press stays in
// the driver's answer until the program has read the buttons once since it, however soon the hand
// let go; but a release waits at most this long, so that a program that does not look is not
// answered a press long gone.
inline constexpr uint64_t release_hold_bound = clock_units_per_second / 4;

// Producer: the buttons held now. A single producer writes the buttons; the release's time is
// there before the release is.
inline void hold_buttons(Adapter& adapter, uint32_t buttons) {
  Mouse& mouse = adapter.mouse;
  const uint32_t before = mouse.buttons.load();
  if (before == buttons) return;
  if ((before & ~buttons) != 0) mouse.released_at.store(clock_units(adapter));
  mouse.unseen.fetch_or(buttons & ~before);
  mouse.buttons.store(buttons);
  notify_input(adapter);
}

// Consumer, the driver's read of the buttons: those held, and those pressed since the last read
// and let go within the bound. All of them are seen from now on. A release time ahead of the clock
// (a scribbling writer, or the host's clock set back) is past the bound.
inline uint32_t read_buttons(Adapter& adapter) {
  Mouse& mouse = adapter.mouse;
  const uint32_t unseen = mouse.unseen.load();
  const uint64_t now = clock_units(adapter), released = mouse.released_at.load();
  const bool held_back = released <= now && now - released <= release_hold_bound;
  const uint32_t buttons = mouse.buttons.load() | (held_back ? unseen & 7u : 0u);
  mouse.unseen.fetch_and(~unseen);
  return buttons;
}

}  // namespace kabinet::platform
