// The mouse driver: its state lives in the machine, where the monitor moves the pointer and
// draws it.
#include "runtime/mouse.h"

#include <algorithm>

#include "platform/mouse.h"
#include "platform/wake.h"
#include "runtime/state.h"

namespace kabinet {
namespace {

using platform::Pair;

// The host's pointer follows, and the monitor draws ours at the new place.
void place_pointer(Adapter& adapter, Pair position) {
  // The position is stored before the count goes up, so whoever sees the new count finds the new
  // place. The limits are applied here, hence new limits must be stored before this is called.
  Mouse& mouse = adapter.mouse;
  mouse.position.store(platform::pack(platform::within_limits(mouse, position)));
  mouse.placed.fetch_add(1);
  platform::video_changed(adapter);
}

void set_limits(Adapter& adapter, std::atomic<uint32_t>& limits, int first, int second) {
  // The ends may come in either order: 500 and 100 give the range 100 to 500.
  limits.store(platform::pack({std::min(first, second), std::max(first, second)}));
  place_pointer(adapter, platform::pointer_position(adapter.mouse));
}

void set_shown(Adapter& adapter, int shown) {
  if (adapter.mouse.shown.exchange(shown) != shown) platform::video_changed(adapter);
}

}  // namespace

Mouse_registers mouse_call(int function, int buttons, int horizontal, int vertical) {
  Mouse_registers registers{function, buttons, horizontal, vertical};
  Adapter& adapter = detail::machine();
  Mouse& mouse = adapter.mouse;
  if (mouse.present.load() == 0) return registers;
  switch (function) {
    case 0:
      // Only the first reset keeps the old in_use value; a later one would read back the 1 set
      // here and lose it.
      if (!detail::runtime.mouse_use.reset) detail::runtime.mouse_use = {true, mouse.in_use.exchange(1)};
      platform::reset_pointer(mouse, adapter.video.mode);
      place_pointer(adapter, platform::pointer_position(mouse));
      registers.status = -1;
      registers.buttons = 3;
      break;
    case 1:
      // shown is a count that never rises above 0 here, so hides nest: after two hides from 0 it
      // is -2, and two shows bring it back to 0.
      set_shown(adapter, std::min(mouse.shown.load() + 1, 0));
      break;
    case 2:
      set_shown(adapter, mouse.shown.load() - 1);
      break;
    case 3: {
      // Clamped for the answer only; the stored position stays as it is.
      const Pair position = platform::within_limits(mouse, platform::pointer_position(mouse));
      registers.buttons = static_cast<int>(platform::read_buttons(adapter));
      registers.horizontal = position.low;
      registers.vertical = position.high;
      break;
    }
    case 4:
      place_pointer(adapter, {horizontal, vertical});
      break;
    case 7:
      set_limits(adapter, mouse.limits_x, horizontal, vertical);
      break;
    case 8:
      set_limits(adapter, mouse.limits_y, horizontal, vertical);
      break;
    default:
      break;
  }
  return registers;
}

}  // namespace kabinet
