// The picture the window shows: the adapter's video as 640x350 pixels of 0xAARRGGBB, the text
// mode drawn with the console font in the 16 standard colours, its blinking characters and
// blinking hardware cursor, and the mouse driver's arrow over it. Pure; the window scales it.
#pragma once

#include <cstdint>
#include <vector>

#include "monitor/shared/geometry.h"
#include "platform/adapter.h"

namespace kabinet::monitor {

// The text mode's blink, as the old adapter timed it from its 70 frames a second: the cursor
// changes every 8 frames, blinking characters every 16 (about 2 Hz a full cycle).
inline constexpr uint64_t frames_a_second = 70;
inline constexpr uint64_t cursor_blink_frames = 8, characters_blink_frames = 16;

struct Blink {
  bool characters_shown = true;
  bool cursor_shown = true;
};

Blink blink_at(uint64_t milliseconds);
// How long from then until either blink changes (only the characters' when the cursor is off).
uint64_t milliseconds_to_next_blink(uint64_t milliseconds, bool cursor_blinks);

// Whether anything on the screen blinks now: the window wakes for the blink only then.
bool cursor_blinks(const Video& video);
bool characters_blink(const Video& video);

// The driver's arrow, white with a black outline and clear around, its point at the top left.
inline constexpr int pointer_width = 11, pointer_height = 18;
// Its dots: '#' black, 'o' white, blank clear.
inline constexpr const char* pointer_shape[pointer_height] = {
    "#          ", "##         ", "#o#        ", "#oo#       ", "#ooo#      ", "#oooo#     ",
    "#ooooo#    ", "#oooooo#   ", "#ooooooo#  ", "#oooooooo# ", "#ooooo#####", "#oo#oo#    ",
    "#o# #oo#   ", "##  #oo#   ", "#    #oo#  ", "     #oo#  ", "      #oo# ", "       ##  ",
};

// Where the arrow covers the canvas now, its point at the pointer's canvas pixel; empty while
// it is not drawn (no driver, or the program hides it).
Rect pointer_area(const Adapter& adapter);

// The picture kept from one frame to the next, so that only what changed is drawn again: the
// text cells that look different, the pixels of the 640x350 mode that differ, and the arrow
// where it was and is. A blinking cursor costs one cell.
class Picture {
 public:
  Picture();

  // Brings the pixels up to the video at that blink, with the arrow over the area given (its
  // point at the corner; empty for none). Returns the smallest rectangle that holds every
  // pixel drawn again, empty when nothing changed.
  Rect update(const Video& video, Blink blink, Rect arrow);

  const uint32_t* pixels() const { return pixels_.data(); }

 private:
  // How a text cell was drawn; a cell whose look differs is drawn again.
  struct Look {
    Cell cell{};
    bool hidden = false;        // a blinking character in the off phase
    int16_t cursor_start = -1;  // the cursor's scan lines over it, none when -1
    int16_t cursor_end = -1;
    bool drawn = false;
    friend bool operator==(const Look& a, const Look& b) {
      return a.cell.character == b.cell.character && a.cell.attribute == b.cell.attribute && a.hidden == b.hidden &&
             a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end && a.drawn == b.drawn;
    }
  };

  Rect update_text(const Video& video, Blink blink);
  Rect update_canvas(const Video& video, bool everything);
  // What lay under the arrow, back: drawn again now (the 640x350 mode; the part drawn is
  // returned) or with the cells' update.
  Rect uncover(Rect area);
  // The plane as last read, through the palette, in an area.
  void draw_canvas(Rect area);

  std::vector<uint32_t> pixels_;
  bool drawn_ = false;
  uint32_t mode_ = 0;
  Look looks_[text_rows][text_columns]{};
  std::vector<uint8_t> plane_;  // the 640x350 mode's colour numbers and palette, as read
  uint8_t palette_[16]{};
  Rect arrow_{};
};

// The arrow over a picture of 640x350, its point at the area's corner, as far as it lies on it.
// Drawn over the program's picture, never into the machine's pixels.
void draw_pointer(Rect area, uint32_t* pixels);

}  // namespace kabinet::monitor
