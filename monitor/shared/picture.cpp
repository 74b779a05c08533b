// The adapter's planes to pixels, as far as they changed since the last frame.
#include "monitor/shared/picture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/console_font.h"
#include "platform/mouse.h"
#include "platform/palette.h"

namespace kabinet::monitor {
namespace {

constexpr uint32_t opaque(Rgb rgb) {
  return 0xFF000000u | uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
}

uint64_t frame_at(uint64_t milliseconds) { return milliseconds * frames_a_second / 1000; }

std::array<uint32_t, 16> colours_of(const uint8_t* palette) {
  std::array<uint32_t, 16> colours{};
  for (int number = 0; number < 16; ++number) colours[number] = opaque(display_colour(palette[number] & 63));
  return colours;
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not overlap.
bool overlap(Rect a, Rect b) {
  return a.width > 0 && b.width > 0 && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

// The pixels of the cells from a first to a last row and column; empty when none changed.
Rect cells_area(int top, int left, int bottom, int right) {
  if (bottom < top) return {};
  return {left * 8, top * 14, (right - left + 1) * 8, (bottom - top + 1) * 14};
}

}  // namespace

// Even periods show and odd ones hide. At 200 ms the frame is 14: 14 / 8 = 1 hides the cursor, 14
// / 16 = 0 shows the characters.
Blink blink_at(uint64_t milliseconds) {
  const uint64_t frame = frame_at(milliseconds);
  return {(frame / characters_blink_frames) % 2 == 0, (frame / cursor_blink_frames) % 2 == 0};
}

uint64_t milliseconds_to_next_blink(uint64_t milliseconds, bool cursor_blinks) {
  const uint64_t period = cursor_blinks ? cursor_blink_frames : characters_blink_frames;
  // The cursor's period divides the characters', so its next change is never later than theirs.
  // From 200 ms, frame 14, the next change is at frame 16, which begins at 16069 / 70 = 229 ms, so
  // the wait is 29 ms. Rounding up keeps the wait at 1 ms or more.
  const uint64_t next_frame = (frame_at(milliseconds) / period + 1) * period;
  // The first millisecond that lies in that frame.
  const uint64_t next = (next_frame * 1000 + frames_a_second - 1) / frames_a_second;
  return next - milliseconds;
}

bool cursor_blinks(const Video& video) { return video.mode != graphics_mode && video.cursor.visible; }

bool characters_blink(const Video& video) {
  if (video.mode == graphics_mode) return false;
  for (const auto& row : video.cells)
    for (const Cell& cell : row)
      if (cell.attribute & 0x80) return true;
  return false;
}

Rect pointer_area(const Adapter& adapter) {
  // The count is tested against zero from below: the arrow shows at 0 and is hidden from -1 down.
  if (adapter.mouse.present.load() == 0 || adapter.mouse.shown.load() < 0) return {};
  const Pair at = canvas_pixel(platform::pointer_position(adapter.mouse), platform::pointer_space(adapter.video.mode));
  return {at.low, at.high, pointer_width, pointer_height};
}

Picture::Picture() : pixels_(pixel_width * pixel_height), plane_(pixel_width * pixel_height) {}

Rect Picture::update(const Video& video, Blink blink, Rect arrow) {
  const bool graphics = video.mode == graphics_mode;
  // A first frame, another mode or, in graphics, a changed palette entry makes everything stale,
  // because the kept pixels already hold final colours.
  bool everything = !drawn_ || video.mode != mode_;
  for (int number = 0; graphics && number < 16; ++number)
    everything = everything || (video.palette[number] & 63) != palette_[number];
  if (everything) {
    // Mode and palette are stored before uncover and update_canvas run, as both draw by the stored
    // values.
    mode_ = video.mode;
    for (int number = 0; number < 16; ++number) palette_[number] = video.palette[number] & 63;
    for (auto& row : looks_)
      for (Look& look : row) look.drawn = false;
  }
  drawn_ = true;
  // The old arrow must be removed before the update: in text mode uncover only marks the cells,
  // and update_text then draws them and counts them in its rectangle.
  Rect changed = arrow == arrow_ ? Rect{} : uncover(arrow_);
  changed = united(changed, graphics ? update_canvas(video, everything) : update_text(video, blink));
  // The arrow goes over whatever was drawn under it.
  const Rect covered = on_canvas(arrow);
  // An arrow that stayed put is drawn again only when the update touched its area and may have
  // painted over it.
  if (!(arrow == arrow_) || overlap(changed, covered)) {
    draw_pointer(arrow, pixels_.data());
    changed = united(changed, covered);
  }
  arrow_ = arrow;
  return changed;
}

Rect Picture::update_text(const Video& video, Blink blink) {
  uint32_t colours[16];
  for (int number = 0; number < 16; ++number) colours[number] = opaque(display_colour(standard_palette[number]));
  const Hardware_cursor cursor = video.cursor;
  // A cursor placed outside the screen matches no cell and is not drawn.
  const bool cursor_here = cursor.visible && blink.cursor_shown && cursor.row >= 0 && cursor.row < text_rows &&
                           cursor.column >= 0 && cursor.column < text_columns;
  int top = text_rows, bottom = -1, left = text_columns, right = -1;
  for (int row = 0; row < text_rows; ++row)
    for (int column = 0; column < text_columns; ++column) {
      const Cell cell = video.cells[row][column];
      const bool has_cursor = cursor_here && row == cursor.row && column == cursor.column;
      const Look look{cell, (cell.attribute & 0x80) && !blink.characters_shown,
                      static_cast<int16_t>(has_cursor ? cursor.start_line : -1),
                      static_cast<int16_t>(has_cursor ? cursor.end_line : -1), true};
      // The new look has drawn set, so a cell marked as not drawn differs even when its contents
      // are the same.
      if (look == looks_[row][column]) continue;
      looks_[row][column] = look;
      // Rows come in rising order, so the latest is the bottom one; columns start over on each row
      // and need both min and max.
      top = std::min(top, row), bottom = row;
      left = std::min(left, column), right = std::max(right, column);
      const uint32_t foreground = colours[cell.attribute & 15], background = colours[cell.attribute >> 4 & 7];
      for (int line = 0; line < 14; ++line) {
        uint8_t dots = look.hidden ? 0 : console_font[cell.character][line];
        // The cursor's lines are solid in the foreground colour, even over a character hidden by
        // the blink. Without a cursor the end is -1 and no line passes.
        if (line >= look.cursor_start && line <= look.cursor_end) dots = 0xFF;
        uint32_t* out = &pixels_[(row * 14 + line) * pixel_width + column * 8];
        for (int dot = 0; dot < 8; ++dot) out[dot] = (dots << dot & 0x80) ? foreground : background;
      }
    }
  return cells_area(top, left, bottom, right);
}

Rect Picture::update_canvas(const Video& video, bool everything) {
  const Rect whole{0, 0, pixel_width, pixel_height};
  if (everything) {
    std::memcpy(plane_.data(), video.pixels, plane_.size());
    draw_canvas(whole);
    return whole;
  }
  Rect changed{};
  uint8_t now[pixel_width];
  for (int y = 0; y < pixel_height; ++y) {
    uint8_t* const was = &plane_[y * pixel_width];
    if (std::memcmp(video.pixels[y], was, pixel_width) == 0) continue;
    std::memcpy(now, video.pixels[y], pixel_width);  // read once: the program may be drawing
    // A fill's mark 16 shows as 0: only the colours shown count.
    const auto differs = [&](int x) { return ((now[x] ^ was[x]) & 15) != 0; };
    int first = 0;
    while (first < pixel_width && !differs(first)) ++first;
    int last = pixel_width - 1;
    while (last > first && !differs(last)) --last;
    // The row is stored even when no shown colour differs, or its unseen bits would fail the quick
    // comparison again in every frame.
    std::memcpy(was, now, pixel_width);
    // The search ran off the row: only bits that are not shown have changed.
    if (first == pixel_width) continue;
    const Rect span{first, y, last - first + 1, 1};
    draw_canvas(span);
    // Only the spans are drawn, but the rectangle returned encloses them all: one changed pixel in
    // each of two opposite corners gives the whole canvas.
    changed = united(changed, span);
  }
  return changed;
}

Rect Picture::uncover(Rect area) {
  // Clipping first keeps the rows and columns below within looks_ for an arrow partly off the
  // canvas.
  area = on_canvas(area);
  if (area.width == 0) return {};
  if (mode_ == graphics_mode) {
    draw_canvas(area);
    return area;
  }
  // The last pixel, not the exclusive edge, decides the last cell: an arrow 11 wide at x = 5 ends
  // at pixel 15 and marks columns 0 and 1.
  for (int row = area.y / 14; row <= (area.y + area.height - 1) / 14; ++row)
    for (int column = area.x / 8; column <= (area.x + area.width - 1) / 8; ++column) looks_[row][column].drawn = false;
  return {};
}

void Picture::draw_canvas(Rect area) {
  const std::array<uint32_t, 16> colours = colours_of(palette_);
  for (int y = area.y; y < area.y + area.height; ++y) {
    const uint8_t* row = &plane_[y * pixel_width];
    uint32_t* out = &pixels_[y * pixel_width];
    for (int x = area.x; x < area.x + area.width; ++x) out[x] = colours[row[x] & 15];  // a fill's mark 16 shows as 0
  }
}

void draw_pointer(Rect area, uint32_t* pixels) {
  const Rect drawn = on_canvas(area);
  for (int y = drawn.y; y < drawn.y + drawn.height; ++y)
    for (int x = drawn.x; x < drawn.x + drawn.width; ++x) {
      // The shape is indexed from the unclipped corner, so an arrow cut off at the left or top
      // keeps its form: with the corner at x = -3, canvas column 0 shows dot 3. The area may not
      // be larger than the shape.
      const char dot = pointer_shape[y - area.y][x - area.x];
      if (dot != ' ') pixels[y * pixel_width + x] = dot == '#' ? 0xFF000000u : 0xFFFFFFFFu;
    }
}

}  // namespace kabinet::monitor
