// The window's keyboard: the host's key presses and the text its layout makes of them become the
// machine's keys, each exactly once. Characters come as text, so that any layout types its own
// letters; keys without a character, Ctrl and Alt combinations and the monitor's own shortcuts
// come from the physical key, so that they work in any layout. Pure decisions; the window maps
// its events to these and carries out the actions.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::monitor {

// The physical keys that matter, wherever the layout puts its characters.
enum class Physical_key : uint8_t {
  other,
  letter,        // number: 0 for A to 25 for Z, by position on a US keyboard
  function,      // number: 1 to 12
  keypad_digit,  // number: 0 to 9
  keypad_period,
  enter,
  keypad_enter,
  escape,
  backspace,
  tab,
  up,
  down,
  left,
  right,
  home,
  end,
  page_up,
  page_down,
  insert,
  del,
  pause,
  scroll_lock,   // the last a page sends: the web's keys end here
  print_screen,  // the window's alone: a page seldom sees it
};

struct Key_press {
  Physical_key key = Physical_key::other;
  int number = 0;
  bool shift = false, ctrl = false;
  bool alt = false;     // the left Alt
  bool alt_gr = false;  // the right Alt, which many layouts use for more characters
  bool num_lock = false;
  bool repeat = false;  // the host repeats a key held down
};

struct Key_action {
  // paste: Shift+Insert types the desktop's clipboard; screenshot: Print Screen or Ctrl+F5 saves
  // the picture; copy_screen: Ctrl+Shift+C puts the screen's text on the clipboard.
  enum class Kind { none, key, ctrl_break, toggle_fullscreen, paste, screenshot, copy_screen } kind = Kind::none;
  Key key{};
  friend bool operator==(const Key_action& a, const Key_action& b) {
    return a.kind == b.kind && a.key.character == b.key.character && a.key.scan == b.key.scan;
  }
};

class Desktop_keys {
 public:
  Key_action press(const Key_press& press);

  // Text the layout made, of the last key press or from an input method: its characters in code
  // page 866; one without a code is dropped.
  void text(std::string_view utf8, std::vector<Key>& keys);

 private:
  // The last key press was taken from its physical key (or held Ctrl or Alt): the text the
  // host sends with it is not a key of its own.
  bool text_taken_ = false;
};

}  // namespace kabinet::monitor
