// window_picture: checks a screenshot of the window showing one of the probe's pictures.
// Usage: window_picture bars|blocks SHOT.xwd X Y WIDTH HEIGHT [POINTER_X POINTER_Y]
// SHOT is the root window in the XWD format of xwd; X, Y, WIDTH and HEIGHT the window's inside
// on it. For bars (the 640x350 mode) it finds the picture (everything that is not black; the bars
// picture has no black), prints "picture LEFT TOP WIDTH HEIGHT" relative to the window, checks
// that it is the largest 4:3 rectangle centred in the window on black, and that the centre of
// every pixel of the picture's rows 112-349, scaled back, shows the colour the probe drew there.
// With a pointer at the canvas pixel POINTER_X, POINTER_Y, the driver's arrow covers the 11x18
// pixels from there instead: its point there, and its white inside and black outline within them.
// For blocks (text mode, which has black of its own) the picture is taken to be that rectangle,
// and the text rows 2-17 are checked: full blocks, on row r in colour r - 2.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Colour {
  int red, green, blue;
};

// A 6-bit colour value: bits 0-2 blue, green and red at two thirds, bits 3-5 at one third.
Colour display_colour(int value) {
  const auto primary = [value](int bit) { return 0xAA * (value >> bit & 1) + 0x55 * (value >> (bit + 3) & 1); };
  return {primary(2), primary(1), primary(0)};
}

// The standard palette, which text mode always shows; in the bars picture the probe's
// `color 15, 36` has set entry 0 to 36.
constexpr int standard_palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr int bars_palette[16] = {36, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

struct Picture {
  int first_row, end_row;       // the pixel rows checked; the others belong to the console
  int (*colour)(int x, int y);  // the colour number drawn at (x, y)
  const int* palette;
  bool has_black;  // then the picture cannot be told from the letterbox
};

// Sixteen bars of 40 pixels, over a checkerboard of white and blue from row 300.
int bars_colour(int x, int y) {
  if (y < 300) return x / 40;
  return (x + y) % 2 == 0 ? 15 : 1;
}
const Picture bars{112, 350, bars_colour, bars_palette, false};
const Picture blocks{14, 17 * 14, [](int, int y) { return y / 14 - 1; }, standard_palette, true};

class Shot {
 public:
  explicit Shot(const char* path) {
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), {});
    if (bytes_.size() < 100) fail("is not an XWD file");
    const uint32_t header_size = field(0), colours = field(19);
    width_ = field(4);
    height_ = field(5);
    lsb_first_ = field(7) == 0;
    bytes_per_pixel_ = field(11) / 8;
    bytes_per_line_ = field(12);
    masks_[0] = field(14);
    masks_[1] = field(15);
    masks_[2] = field(16);
    pixels_ = header_size + colours * 12;
    if (field(1) != 7 || field(2) != 2 || bytes_per_pixel_ < 3 || bytes_per_pixel_ > 4 ||
        pixels_ + static_cast<uint64_t>(bytes_per_line_) * height_ > bytes_.size())
      fail("is not a true-colour XWD picture of 24 or 32 bits a pixel");
  }

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  Colour at(uint32_t x, uint32_t y) const {
    const std::size_t offset = pixels_ + static_cast<std::size_t>(y) * bytes_per_line_ + x * bytes_per_pixel_;
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes_per_pixel_; ++i) {
      const uint32_t byte = bytes_[offset + i];
      value |= lsb_first_ ? byte << (8 * i) : byte << (8 * (bytes_per_pixel_ - 1 - i));
    }
    return {channel(value, masks_[0]), channel(value, masks_[1]), channel(value, masks_[2])};
  }

 private:
  [[noreturn]] static void fail(const char* why) {
    std::fprintf(stderr, "window_picture: the screenshot %s\n", why);
    std::exit(2);
  }
  uint32_t field(int index) const {  // the header's words are most significant byte first
    const std::size_t at = static_cast<std::size_t>(index) * 4;
    return uint32_t{bytes_[at]} << 24 | uint32_t{bytes_[at + 1]} << 16 | uint32_t{bytes_[at + 2]} << 8 | bytes_[at + 3];
  }
  static int channel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while ((mask >> shift & 1) == 0) ++shift;
    return static_cast<int>((value & mask) >> shift);
  }

  std::vector<unsigned char> bytes_;
  uint32_t width_ = 0, height_ = 0, bytes_per_pixel_ = 0, bytes_per_line_ = 0, masks_[3] = {};
  std::size_t pixels_ = 0;
  bool lsb_first_ = false;
};

bool black(Colour c) { return c.red < 16 && c.green < 16 && c.blue < 16; }

bool close_to(Colour a, Colour b) {
  constexpr int tolerance = 2;  // rounding of the scaling, no more
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance;
}

std::string hex(Colour c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.red, c.green, c.blue);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "";
  if ((argc != 7 && argc != 9) || (name != "bars" && name != "blocks")) {
    std::fputs("usage: window_picture bars|blocks SHOT.xwd X Y WIDTH HEIGHT [POINTER_X POINTER_Y]\n", stderr);
    return 64;
  }
  const Picture& picture = name == "bars" ? bars : blocks;
  ++argv;
  --argc;
  const Shot shot(argv[1]);
  const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]), width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  if (x0 < 0 || y0 < 0 || width <= 0 || height <= 0 || static_cast<uint32_t>(x0 + width) > shot.width() ||
      static_cast<uint32_t>(y0 + height) > shot.height()) {
    std::fprintf(stderr, "window_picture: the window %dx%d at %d,%d is not inside the %ux%u screenshot\n", width,
                 height, x0, y0, shot.width(), shot.height());
    return 2;
  }
  const auto window_at = [&](int x, int y) {
    return shot.at(static_cast<uint32_t>(x0 + x), static_cast<uint32_t>(y0 + y));
  };

  int left = width, right = -1, top = height, bottom = -1;
  if (picture.has_black) {
    const int fitted_width = std::min(width, height * 4 / 3), fitted_height = fitted_width * 3 / 4;
    left = (width - fitted_width) / 2, right = left + fitted_width - 1;
    top = (height - fitted_height) / 2, bottom = top + fitted_height - 1;
  } else {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (!black(window_at(x, y))) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
  }
  if (right < 0) {
    std::puts("FAIL: the window shows nothing but black");
    return 1;
  }
  const int picture_width = right - left + 1, picture_height = bottom - top + 1;
  std::printf("picture %d %d %d %d\n", left, top, picture_width, picture_height);

  int faults = 0;
  const auto fault = [&faults](const std::string& what) {
    if (++faults <= 12) std::printf("FAIL: %s\n", what.c_str());
  };
  if (std::abs(3 * picture_width - 4 * picture_height) > 4)
    fault("the picture is " + std::to_string(picture_width) + "x" + std::to_string(picture_height) + ", not 4:3");
  if (std::abs(picture_width - width) > 1 && std::abs(picture_height - height) > 1)
    fault("the picture does not fill the window's width or height");
  if (std::abs(left - (width - 1 - right)) > 1 || std::abs(top - (height - 1 - bottom)) > 1)
    fault("the picture is not centred in the window");
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x < left || x > right || y < top || y > bottom) && !black(window_at(x, y))) {
        fault("the letterbox is not black at " + std::to_string(x) + "," + std::to_string(y));
        y = height;
        break;
      }

  const bool pointer_shown = argc == 8;
  const int pointer_x = pointer_shown ? std::atoi(argv[6]) : -1, pointer_y = pointer_shown ? std::atoi(argv[7]) : -1;
  const auto under_pointer = [&](int x, int y) {
    return x >= pointer_x && x < pointer_x + 11 && y >= pointer_y && y < pointer_y + 18;
  };
  const Colour white{0xFF, 0xFF, 0xFF}, outline{0, 0, 0};
  int white_seen = 0, outline_seen = 0;
  for (int y = picture.first_row; y < picture.end_row; ++y)
    for (int x = 0; x < 640; ++x) {
      const int shot_x = left + (2 * x + 1) * picture_width / 1280;
      const int shot_y = top + (2 * y + 1) * picture_height / 700;
      const int colour = picture.colour(x, y);
      const Colour expected = display_colour(picture.palette[colour]), found = window_at(shot_x, shot_y);
      if (under_pointer(x, y)) {
        white_seen += close_to(found, white);
        outline_seen += close_to(found, outline);
        if (x == pointer_x && y == pointer_y && !close_to(found, white) && !close_to(found, outline))
          fault("the arrow's point is not at the pointer's pixel " + std::to_string(x) + "," + std::to_string(y));
      } else if (!close_to(found, expected))
        fault("pixel " + std::to_string(x) + "," + std::to_string(y) + " (colour " + std::to_string(colour) + ", at " +
              std::to_string(shot_x) + "," + std::to_string(shot_y) + " in the window) is " + hex(found) + ", not " +
              hex(expected));
    }
  if (pointer_shown && (white_seen < 10 || outline_seen < 10))
    fault("no white arrow with a black outline at the pointer (" + std::to_string(white_seen) + " white and " +
          std::to_string(outline_seen) + " black pixels there)");
  if (faults > 12) std::printf("FAIL: ... %d faults in all\n", faults);
  return faults == 0 ? 0 : 1;
}
