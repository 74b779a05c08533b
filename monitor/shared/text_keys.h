// Text from the desktop as the keys that type it: what a keyboard layout makes of a key press,
// and what the person pastes. Pure.
#pragma once

#include <string_view>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::monitor {

// What becomes of the control characters in the text.
enum class Controls {
  left_out,  // the keys bring them: the text of a key press
  as_keys,   // a pasted text's line ends (CR, LF and CR LF each one Enter) and tabs (Tab); the rest left out
};

// The text's characters in code page 866, each a key; one without a code is left out, and so is
// a character cut off at the end.
void keys_of_text(std::string_view utf8, Controls controls, std::vector<Key>& keys);

}  // namespace kabinet::monitor
