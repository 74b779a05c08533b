// Any series of key presses (each physical key with the numbers the window gives it, any
// modifiers) and texts through the window's key mapping: each action is a whole key, a text brings
// characters only, and a press taken as a key of its own (or held with Ctrl or Alt) is not typed
// again by the text the host sends with it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "monitor/shared/desktop_keys.h"

using kabinet::monitor::Key_action;
using kabinet::monitor::Key_press;
using kabinet::monitor::Physical_key;

namespace {

constexpr int physical_keys = static_cast<int>(Physical_key::scroll_lock) + 1;

// The number that goes with a physical key, in the range the window gives it.
int number_for(Physical_key key, uint8_t byte) {
  switch (key) {
    case Physical_key::letter:
      return byte % 26;
    case Physical_key::function:
      return byte % 12 + 1;
    case Physical_key::keypad_digit:
      return byte % 10;
    default:
      return 0;
  }
}

}  // namespace

// Three bytes an event. A first byte below 0x80 is a press: the key, then the number's byte and
// the modifiers' bits. Otherwise a text of the next (first byte & 15) bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kabinet::monitor::Desktop_keys keys;
  bool text_is_taken = false;
  for (std::size_t at = 0; at < size;) {
    if (data[at] & 0x80) {
      const std::size_t length = std::min<std::size_t>(data[at] & 15, size - at - 1);
      std::vector<kabinet::Key> typed;
      keys.text(std::string_view(reinterpret_cast<const char*>(data) + at + 1, length), typed);
      if (text_is_taken && !typed.empty()) __builtin_trap();
      for (const kabinet::Key key : typed)
        if (key.character == 0 || key.scan != 0) __builtin_trap();
      text_is_taken = false;
      at += 1 + length;
      continue;
    }
    if (at + 3 > size) break;
    Key_press press;
    press.key = static_cast<Physical_key>(data[at] % physical_keys);
    press.number = number_for(press.key, data[at + 1]);
    const uint8_t held = data[at + 2];
    press.shift = held & 1;
    press.ctrl = held & 2;
    press.alt = held & 4;
    press.alt_gr = held & 8;
    press.num_lock = held & 16;
    press.repeat = held & 32;
    const Key_action action = keys.press(press);
    using Kind = Key_action::Kind;
    if (action.kind == Kind::key && action.key.character == 0 && action.key.scan == 0) __builtin_trap();
    if (action.kind != Kind::key && !(action.key.character == 0 && action.key.scan == 0)) __builtin_trap();
    text_is_taken = action.kind != Kind::none || press.ctrl || press.alt;
    at += 3;
  }
  return 0;
}
