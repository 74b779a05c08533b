// The display's colours: 6-bit colour values (bits from 0 up: blue, green, red at two thirds,
// then blue, green, red at one third) and the standard palette of the 16 colour numbers.
#pragma once

#include <array>
#include <cstdint>

namespace kabinet {

struct Rgb {
  uint8_t red, green, blue;
};

inline constexpr std::array<uint8_t, 16> standard_palette = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

constexpr Rgb display_colour(uint8_t value) {
  auto primary = [value](int two_thirds_bit, int one_third_bit) {
    return static_cast<uint8_t>((value >> two_thirds_bit & 1) * 0xAA + (value >> one_third_bit & 1) * 0x55);
  };
  return Rgb{primary(2, 5), primary(1, 4), primary(0, 3)};
}

}  // namespace kabinet
