// The keys of the machine's keyboard as the queue carries them: a character code, or 0 and the
// scan code for a key that has no character.
#pragma once

#include "platform/adapter.h"

namespace kabinet::keys {

inline constexpr Key enter{13, 0x1C};
inline constexpr Key escape{27, 0x01};
inline constexpr Key backspace{8, 0x0E};
inline constexpr Key tab{9, 0x0F};
inline constexpr Key back_tab{0, 0x0F};
inline constexpr Key up{0, 72};
inline constexpr Key down{0, 80};
inline constexpr Key left{0, 75};
inline constexpr Key right{0, 77};
inline constexpr Key home{0, 71};
inline constexpr Key end{0, 79};
inline constexpr Key page_up{0, 73};
inline constexpr Key page_down{0, 81};
inline constexpr Key insert{0, 82};
inline constexpr Key del{0, 83};

// F1 to F10 have scan codes 59 to 68; F11 and F12 came later, as 133 and 134.
constexpr Key function_key(int number) {
  return Key{0, static_cast<uint8_t>(number <= 10 ? 58 + number : 122 + number)};
}

}  // namespace kabinet::keys
