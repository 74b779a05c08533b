// The adapter's planes to pixels.
#include "monitor/picture.h"

#include <algorithm>

#include "platform/console_font.h"
#include "platform/palette.h"

namespace kabinet::monitor {
namespace {

constexpr uint32_t opaque(Rgb rgb) {
  return 0xFF000000u | uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
}

constexpr uint64_t frames_a_second = 70;
// Rounds down: 14 ms is still frame 0 (980 / 1000), 15 ms is frame 1 (1050 / 1000).
uint64_t frame_at(uint64_t milliseconds) { return milliseconds * frames_a_second / 1000; }

void draw_canvas(const Video& video, uint32_t* pixels, int pitch) {
  uint32_t colours[16];
  for (int number = 0; number < 16; ++number) colours[number] = opaque(display_colour(video.palette[number] & 63));
  for (int y = 0; y < pixel_height; ++y) {
    const uint8_t* row = video.pixels[y];
    uint32_t* out = pixels + y * pitch;
    for (int x = 0; x < pixel_width; ++x) out[x] = colours[row[x] & 15];  // a fill's mark 16 shows as 0
  }
}

void draw_text(const Video& video, Blink blink, uint32_t* pixels, int pitch) {
  uint32_t colours[16];
  for (int number = 0; number < 16; ++number) colours[number] = opaque(display_colour(standard_palette[number]));
  const Hardware_cursor cursor = video.cursor;
  const bool cursor_here = cursor.visible && blink.cursor_shown && cursor.row >= 0 && cursor.row < text_rows &&
                           cursor.column >= 0 && cursor.column < text_columns;
  for (int row = 0; row < text_rows; ++row)
    for (int column = 0; column < text_columns; ++column) {
      const Cell cell = video.cells[row][column];
      // Bits 0 to 3 pick the foreground, bits 4 to 6 the background, and bit 7 is the blink: 0x9E
      // is a blinking colour 14 on colour 1.
      const uint32_t foreground = colours[cell.attribute & 15], background = colours[cell.attribute >> 4 & 7];
      const bool hidden = (cell.attribute & 0x80) && !blink.characters_shown;
      const bool has_cursor = cursor_here && row == cursor.row && column == cursor.column;
      for (int line = 0; line < 14; ++line) {
        // A hidden character only loses its dots: its background stays, and the cursor is still
        // drawn over it by the next line.
        uint8_t dots = hidden ? 0 : console_font[cell.character][line];
        if (has_cursor && line >= cursor.start_line && line <= cursor.end_line) dots = 0xFF;
        uint32_t* out = pixels + (row * 14 + line) * pitch + column * 8;
        // Bit 7 of the font's byte is the leftmost dot.
        for (int dot = 0; dot < 8; ++dot) out[dot] = (dots << dot & 0x80) ? foreground : background;
      }
    }
}

// The arrow: '#' black, 'o' white, blank clear.
constexpr const char* pointer_shape[pointer_height] = {
    "#          ", "##         ", "#o#        ", "#oo#       ", "#ooo#      ", "#oooo#     ",
    "#ooooo#    ", "#oooooo#   ", "#ooooooo#  ", "#oooooooo# ", "#ooooo#####", "#oo#oo#    ",
    "#o# #oo#   ", "##  #oo#   ", "#    #oo#  ", "     #oo#  ", "      #oo# ", "       ##  ",
};

}  // namespace

Blink blink_at(uint64_t milliseconds) {
  const uint64_t frame = frame_at(milliseconds);
  // Even periods show and odd ones hide. At 200 ms, frame 14, the characters are in period 0 and
  // shown, the cursor in period 1 and hidden.
  return {(frame / 16) % 2 == 0, (frame / 8) % 2 == 0};
}

// The characters change at multiples of 16 frames, which are multiples of 8 too, so the cursor's
// period serves both. The division rounds up because frame_at rounds down: from 0 with the cursor
// on, frame 8 gives 8069 / 70 = 115, and frame_at(115) is 8 while frame_at(114) is 7. The result
// is at least 1.
uint64_t milliseconds_to_next_blink(uint64_t milliseconds, bool cursor_blinks) {
  const uint64_t period = cursor_blinks ? 8 : 16;
  const uint64_t next_frame = (frame_at(milliseconds) / period + 1) * period;
  // The first millisecond that lies in that frame.
  const uint64_t next = (next_frame * 1000 + frames_a_second - 1) / frames_a_second;
  return next - milliseconds;
}

bool cursor_blinks(const Video& video) { return video.mode != graphics_mode && video.cursor.visible; }

// A blank cell with the blink bit counts too, although nothing in it is seen to change.
bool characters_blink(const Video& video) {
  if (video.mode == graphics_mode) return false;
  for (const auto& row : video.cells)
    for (const Cell& cell : row)
      if (cell.attribute & 0x80) return true;
  return false;
}

void draw_picture(const Video& video, Blink blink, uint32_t* pixels, int pitch) {
  if (video.mode == graphics_mode)
    draw_canvas(video, pixels, pitch);
  else
    draw_text(video, blink, pixels, pitch);
}

// Both pictures must be packed, pixel_width to a row, with no other pitch.
Rect changed_area(const uint32_t* before, const uint32_t* after) {
  int top = pixel_height, bottom = -1, left = pixel_width, right = -1;
  for (int y = 0; y < pixel_height; ++y) {
    const uint32_t* was = before + y * pixel_width;
    const uint32_t* now = after + y * pixel_width;
    int first = 0;
    while (first < pixel_width && was[first] == now[first]) ++first;
    // A row that gets past this line has a difference, which is what stops the backward scan below
    // before the row's start.
    if (first == pixel_width) continue;
    int last = pixel_width - 1;
    while (was[last] == now[last]) --last;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// The pixels are packed, pointer_width to a row, and a clear dot is 0, alpha included.
void draw_pointer(uint32_t* pixels) {
  for (int y = 0; y < pointer_height; ++y)
    for (int x = 0; x < pointer_width; ++x) {
      const char dot = pointer_shape[y][x];
      pixels[y * pointer_width + x] = dot == '#' ? 0xFF000000u : dot == 'o' ? 0xFFFFFFFFu : 0;
    }
}

}  // namespace kabinet::monitor
