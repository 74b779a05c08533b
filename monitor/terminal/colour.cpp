// 16 colours: the nearest of the standard 16, which the terminal's palette shows under the same
// names. 256 colours: the nearest entry of the colour cube or the grey ramp, whose values are
// fixed, unlike those of the first 16 entries.
#include "monitor/terminal/colour.h"

#include <climits>
#include <cstring>

namespace kabinet::monitor {
namespace {

// The adapter's colour numbers (blue 1, red 4) in the terminal's ANSI order (red 1, blue 4).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int cube_levels[6] = {0, 95, 135, 175, 215, 255};

int distance(Rgb a, Rgb b) {
  const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

int nearest_standard(Rgb colour) {
  int best = 0, best_distance = INT_MAX;
  for (int number = 0; number < 16; ++number) {
    const int d = distance(colour, display_colour(standard_palette[number]));
    if (d < best_distance) best = number, best_distance = d;
  }
  return best;
}

Rgb table_256_colour(int index) {
  if (index >= 232) {
    const auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {static_cast<uint8_t>(cube_levels[cube / 36]), static_cast<uint8_t>(cube_levels[cube / 6 % 6]),
          static_cast<uint8_t>(cube_levels[cube % 6])};
}

int nearest_256(Rgb colour) {
  int best = 16, best_distance = INT_MAX;
  for (int index = 16; index < 256; ++index) {
    const int d = distance(colour, table_256_colour(index));
    if (d < best_distance) best = index, best_distance = d;
  }
  return best;
}

void append_colour(std::string& out, Colour_depth depth, bool background, Rgb colour) {
  switch (depth) {
    case Colour_depth::sixteen: {
      const int number = nearest_standard(colour);
      out += std::to_string((number < 8 ? 30 : 90) + (background ? 10 : 0) + ansi_colour[number & 7]);
      return;
    }
    case Colour_depth::indexed_256:
      out += background ? "48;5;" : "38;5;";
      out += std::to_string(nearest_256(colour));
      return;
    case Colour_depth::truecolor:
      out += background ? "48;2;" : "38;2;";
      out += std::to_string(colour.red) + ';' + std::to_string(colour.green) + ';' + std::to_string(colour.blue);
      return;
  }
}

}  // namespace

Colour_depth colour_depth(const char* term, const char* colorterm) {
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return Colour_depth::truecolor;
  if (term && std::strstr(term, "256color")) return Colour_depth::indexed_256;
  return Colour_depth::sixteen;
}

std::string sgr_colours(Colour_depth depth, Rgb foreground, Rgb background) {
  std::string out = "\x1b[0;";
  append_colour(out, depth, false, foreground);
  out += ';';
  append_colour(out, depth, true, background);
  out += 'm';
  return out;
}

}  // namespace kabinet::monitor
