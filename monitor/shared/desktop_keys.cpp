// Key presses and text to keys, with the rule that keeps one press from typing twice.
#include "monitor/shared/desktop_keys.h"

#include <array>
#include <cstddef>

#include "monitor/shared/text_keys.h"
#include "platform/keys.h"

namespace kabinet::monitor {
namespace {

using Kind = Key_action::Kind;

// The scan codes of the letters A to Z on the old keyboard.
constexpr uint8_t letter_scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr int letter_c = 'C' - 'A';

// The keypad's digits without Num Lock, as the cursor keys printed on them.
constexpr Key keypad_key[10] = {keys::insert, keys::end,   keys::down, keys::page_down, keys::left,
                                Key{},        keys::right, keys::home, keys::up,        keys::page_up};

Key_action key(Key k) { return k.character == 0 && k.scan == 0 ? Key_action{} : Key_action{Kind::key, k}; }

// The keys that are the same key whatever else is held, by physical key.
constexpr auto named_keys = [] {
  std::array<Key, static_cast<std::size_t>(Physical_key::print_screen) + 1> table{};
  const auto set = [&table](Physical_key physical, Key key) { table[static_cast<std::size_t>(physical)] = key; };
  set(Physical_key::enter, keys::enter);
  set(Physical_key::keypad_enter, keys::enter);
  set(Physical_key::escape, keys::escape);
  set(Physical_key::backspace, keys::backspace);
  set(Physical_key::up, keys::up);
  set(Physical_key::down, keys::down);
  set(Physical_key::left, keys::left);
  set(Physical_key::right, keys::right);
  set(Physical_key::home, keys::home);
  set(Physical_key::end, keys::end);
  set(Physical_key::page_up, keys::page_up);
  set(Physical_key::page_down, keys::page_down);
  set(Physical_key::insert, keys::insert);
  set(Physical_key::del, keys::del);
  return table;
}();

// What the key is by itself: its own key, or nothing when its character comes as text.
Key_action plain_key(const Key_press& press) {
  switch (press.key) {
    case Physical_key::tab:
      return key(press.shift ? keys::back_tab : keys::tab);
    case Physical_key::function:
      return key(keys::function_key(press.number));
    case Physical_key::keypad_digit:
      return press.num_lock ? Key_action{} : key(keypad_key[press.number]);
    case Physical_key::keypad_period:
      return press.num_lock ? Key_action{} : key(keys::del);
    default:
      return key(named_keys[static_cast<std::size_t>(press.key)]);
  }
}

Key_action decide(const Key_press& press) {
  const bool enter = press.key == Physical_key::enter || press.key == Physical_key::keypad_enter;
  const bool letter = press.key == Physical_key::letter;
  // The monitor's shortcuts, acted on once however long they are held.
  if ((enter && (press.alt || press.alt_gr)) || (press.key == Physical_key::function && press.number == 11))
    return press.repeat ? Key_action{} : Key_action{Kind::toggle_fullscreen, {}};
  if (press.key == Physical_key::print_screen ||
      (press.ctrl && press.key == Physical_key::function && press.number == 5))
    return press.repeat ? Key_action{} : Key_action{Kind::screenshot, {}};
  const bool letter_c_key = letter && press.number == letter_c;
  if (letter_c_key && press.ctrl && press.shift && !press.alt)
    return press.repeat ? Key_action{} : Key_action{Kind::copy_screen, {}};
  if (press.ctrl && (press.key == Physical_key::pause || press.key == Physical_key::scroll_lock || letter_c_key))
    return {Kind::ctrl_break, {}};
  if (press.key == Physical_key::insert && press.shift && !press.ctrl && !press.alt) return {Kind::paste, {}};
  if (letter && press.ctrl) return key(Key{static_cast<uint8_t>(press.number + 1), letter_scan[press.number]});
  if (letter && press.alt) return key(Key{0, letter_scan[press.number]});
  return plain_key(press);
}

}  // namespace

Key_action Desktop_keys::press(const Key_press& press) {
  const Key_action action = decide(press);
  text_taken_ = action.kind != Kind::none || press.ctrl || press.alt;
  return action;
}

void Desktop_keys::text(std::string_view utf8, std::vector<Key>& keys) {
  if (text_taken_) {
    text_taken_ = false;
    return;
  }
  keys_of_text(utf8, Controls::left_out, keys);
}

}  // namespace kabinet::monitor
